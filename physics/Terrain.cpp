// The heightmap terrain: triangle list and tree collision (see Terrain.h).
#include "physics/Terrain.h"

#include "assets/BmpDecoder.h"
#include "assets/VirtualFileSystem.h"
#include "base/MemoryStream.h"
#include "base/glMath.h"

#include <algorithm>
#include <cstdint>

TTerrainVertices BuildTerrainTriangles(const TDecodedImage& heightmap) {
    TTerrainVertices triangles;
    const int width = heightmap.Width, height = heightmap.Height;
    // Rejects a picture that yields no cell, is not RGB, or has fewer pixel bytes than width x
    // height x 3, so the indexing below never reads past Pixels; the caller then gets an empty
    // list and no exception.
    if (width < 2 || height < 2 || heightmap.Layout != TPixelLayout::RGB ||
        heightmap.Pixels.size() < static_cast<std::size_t>(width) * height * 3)
        return triangles;
    // Levels by grid point, row pz (from the top of the picture) after row pz.
    std::vector<int> levels(static_cast<std::size_t>(width) * height);
    for (int pz = 0; pz < height; ++pz) {
        // Grid row pz reads buffer row height - 1 - pz, so pz = 0 takes the last row stored in
        // Pixels; each row is taken as exactly width x 3 bytes.
        const std::uint8_t* row = &heightmap.Pixels[static_cast<std::size_t>(height - 1 - pz) * width * 3];
        for (int px = 0; px < width; ++px)
            levels[static_cast<std::size_t>(pz) * width + px] =
                TerrainLevel(row[3 * px], row[3 * px + 1], row[3 * px + 2]);
    }
    // Shifts the grid by half the picture size: with width 5 the corner columns 0 to 4 land at
    // -2.5 to 1.5 grid spacings in x.
    const float halfWidth = static_cast<float>(width) / 2.0f, halfHeight = static_cast<float>(height) / 2.0f;
    // Exactly what the loops push: (width - 1) x (height - 1) cells of six vertices, e.g. a 3 x 3
    // picture gives 4 cells and 24 vertices.
    triangles.reserve(static_cast<std::size_t>(width - 1) * (height - 1) * 6);
    // The loop order fixes each cell's position in the list, so swapping the loops would move
    // every cell's start entry for anything that locates cells by index.
    for (int gx = 0; gx + 1 < width; ++gx)
        for (int gz = 0; gz + 1 < height; ++gz)
            for (const TTerrainCellOffset& offset : TerrainCellOffsets) {
                // The corner stays inside the grid because gx + 1 < width and gz + 1 < height, and
                // the offsets are only 0 or 1.
                const int px = gx + offset.dx, pz = gz + offset.dz;
                const int level = levels[static_cast<std::size_t>(pz) * width + px];
                // x and z equal (px - halfWidth) and (pz - halfHeight) in grid spacings. u runs
                // from 0 to (width - 1) / width across the columns, and v runs from 1 down to 1 /
                // height as pz grows; for width 4, u takes 0, 0.25, 0.5 and 0.75.
                triangles.push_back(TTerrainVertex{
                    (static_cast<float>(gx) - halfWidth + static_cast<float>(offset.dx)) * TerrainGridSpacing,
                    static_cast<float>(level) * TerrainLevelHeight + TerrainBaseHeight,
                    (static_cast<float>(gz) - halfHeight + static_cast<float>(offset.dz)) *
                        TerrainGridSpacing,
                    static_cast<float>(px) / static_cast<float>(width),
                    1.0f - static_cast<float>(pz) / static_cast<float>(height),
                });
            }
    return triangles;
}

NewtonBody* CreateTerrainBody(NewtonWorld* world, const TTerrainVertices& triangles) {
    NewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
    NewtonTreeCollisionBeginBuild(tree);
    // Walks whole triangles only, so trailing entries short of a full triple are left out; an
    // empty list gives a tree with no faces.
    for (std::size_t first = 0; first + 3 <= triangles.size(); first += 3) {
        // Reversed: the list's triangles run counter-clockwise seen from below, and a face's
        // front (the side bodies rest on) is its counter-clockwise side.
        const float face[9] = {triangles[first + 2].x, triangles[first + 2].y, triangles[first + 2].z,
                               triangles[first + 1].x, triangles[first + 1].y, triangles[first + 1].z,
                               triangles[first].x,     triangles[first].y,     triangles[first].z};
        // The stride of three floats matches the packed face array; every face gets attribute 0.
        NewtonTreeCollisionAddFace(tree, 3, face, 3 * sizeof(float), 0);
    }
    NewtonTreeCollisionEndBuild(tree, 0);
    // No mass is set, so the body stays static.
    NewtonBody* body = NewtonCreateBody(world, tree);
    // The vertices are already in world coordinates, so the body sits at the origin unrotated.
    const TMatrix4f identity = MatrixIdentity();
    NewtonBodySetMatrix(body, identity.data());
    // Must follow NewtonCreateBody, which takes its own reference to the tree.
    NewtonReleaseCollision(world, tree);
    return body;
}

void BuildTerrain(NewtonWorld* world, TVirtualFileSystem& package, const std::string& fileName,
                  TTerrainVertices& terrainTriangles, NewtonBody*& terrainBody,
                  const std::function<void(const char*)>& stepDone) {
    // A missing entry leaves the stream empty, which the decoder reports by the entry's name.
    TMemoryStream stream;
    package.ExtractFile(fileName, stream);
    const TDecodedImage heightmap = DecodeBMP(stream.Current(), stream.Remaining(), fileName);
    // The body is built from the stored list, so the drawn triangles and the collision faces are
    // the same set.
    terrainTriangles = BuildTerrainTriangles(heightmap);
    if (stepDone)
        stepDone("terrain");
    terrainBody = CreateTerrainBody(world, terrainTriangles);
    if (stepDone)
        stepDone("tree collision");
}

std::optional<float> TerrainHeightAt(NewtonWorld* world, const NewtonBody* terrainBody, float x, float z,
                                     float topY, float bottomY) {
    struct THit {
        const NewtonBody* Terrain = nullptr;
        // 2 lies beyond any hit fraction the cast reports (0 to 1), so a value still above 1
        // afterwards means the terrain was never hit.
        float Fraction = 2.0f;
    } hit{terrainBody};
    const float from[3] = {x, topY, z}, to[3] = {x, bottomY, z};
    NewtonWorldRayCast(
        world, from, to,
        [](const NewtonBody* body, const float*, int, void* data, float fraction) -> float {
            auto* nearest = static_cast<THit*>(data);
            // Returning the full length means other bodies neither stop nor shorten the ray.
            if (body != nearest->Terrain)
                return 1.0f; // keep looking
            // Returning the fraction clips the ray to this hit, so later reports can only be
            // nearer; min keeps the nearest whatever order the hits arrive in.
            nearest->Fraction = std::min(nearest->Fraction, fraction);
            return fraction;
        },
        &hit, nullptr);
    if (hit.Fraction > 1.0f)
        return std::nullopt;
    // Interpolates along the segment: topY 100, bottomY -100 and fraction 0.25 give 100 + 0.25 x
    // -200 = 50.
    return topY + hit.Fraction * (bottomY - topY);
}
