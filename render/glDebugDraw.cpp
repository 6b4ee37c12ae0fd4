// The debug view's lines (see glDebugDraw.h).
#include "render/glDebugDraw.h"

#include "base/glMath.h"
#include "physics/BodyMatrix.h"

#include <GL/gl.h>

// A single glBegin/glEnd pair holds every body: the callbacks below emit only vertex pairs, each
// pair one segment, so they must run between the two calls.
void DrawBodyOutlines(NewtonWorld* world) {
    glBegin(GL_LINES);
    NewtonWorldForEachBodyDo(world, DebugDrawBodyCallback);
    glEnd();
}

void DrawContactMarkers(const std::vector<TDebugContact>& contacts) {
    for (const TDebugContact& contact : contacts) {
        glBegin(GL_LINES);
        glColor3f(1.0f, 0.0f, 0.0f);
        glVertex3f(contact.Position.x, contact.Position.y, contact.Position.z);
        glColor3f(0.0f, 0.0f, 1.0f);
        // The tip lies twice the normal's length from the point, so a unit normal gives a marker
        // two units long.
        glVertex3f(contact.Position.x + 2.0f * contact.Normal.x, contact.Position.y + 2.0f * contact.Normal.y,
                   contact.Position.z + 2.0f * contact.Normal.z);
        glEnd();
    }
}

void DebugDrawBodyCallback(const NewtonBody* body) {
    // The body's matrix puts the collision's faces into world space, so the outlines appear where
    // the body is.
    const TMatrix4f matrix = BodyMatrix(body);
    NewtonCollisionForEachPolygonDo(NewtonBodyGetCollision(body), matrix.data(), DebugDrawPolygonCallback,
                                    nullptr);
}

void DebugDrawPolygonCallback(void*, int vertexCount, const float* vertices, int) {
    if (vertexCount <= 0)
        return;
    // Starting from the last vertex closes the outline: three vertices give the segments v2-v0,
    // v0-v1 and v1-v2.
    const float* previous = vertices + 3 * (vertexCount - 1);
    for (int i = 0; i < vertexCount; ++i) {
        const float* vertex = vertices + 3 * i;
        glVertex3f(previous[0], previous[1], previous[2]);
        glVertex3f(vertex[0], vertex[1], vertex[2]);
        previous = vertex;
    }
}
