// Checks of generated meshes shared by the model generators' tests: closed and consistently
// wound (after welding corners of equal position, as the program's shadow volumes weld them)
// and the signed volume the triangles enclose.
#pragma once

#include "tools/ModelWriter.h"

#include <vector>

// The faces' corners with vertices of equal position merged.
std::vector<TTriangleCorners> WeldedFaces(const TModelMesh& mesh);
// Six times the signed volume, positive when the triangles wind counter-clockwise seen from
// outside.
double SignedVolume6(const TModelMesh& mesh);
// Expects every directed edge once and its reverse once (closed, consistently wound), no
// collapsed triangle, and clockwise winding seen from outside (the program culls
// counter-clockwise faces when it draws models). Reports failures to the running test.
void ExpectClosedAndClockwiseFromOutside(const TModelMesh& mesh);
