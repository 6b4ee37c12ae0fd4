// The debug view's lines: every body's collision outline in white and the tracks' contact
// markers, red at the point to blue two units along the normal.
#pragma once

#include "physics/TrackDrive.h"
#include "platform/physics/Newton.h"

#include <vector>

// The collision outline of every body of the world, as GL lines.
void DrawBodyOutlines(NewtonWorld* world);
// One red-to-blue line per contact.
void DrawContactMarkers(const std::vector<TDebugContact>& contacts);

// For NewtonWorldForEachBodyDo between glBegin(GL_LINES) and glEnd: the outline of every face
// of the body's collision in world space as line segments.
void DebugDrawBodyCallback(const NewtonBody* body);
// One face's closed outline: for vertices v0..vn-1, the segments vn-1..v0, v0..v1, ...
void DebugDrawPolygonCallback(void* userData, int vertexCount, const float* vertices, int faceId);
