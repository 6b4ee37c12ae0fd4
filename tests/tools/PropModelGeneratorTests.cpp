// The playground's models: one closed, clockwise-wound mesh each, symmetric in x (the program
// draws models mirrored in x, the physics builds from the stored vertices), the size and
// volume the physics is told about, modest triangle counts and their textures.
#include "tools/PropModelGenerator.h"

#include "tools/TankModelGenerator.h"

#include "MeshChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

struct TPropModelCase {
    const char* Name;
    TModel (*Generate)();
    const char* Texture; // "" for an untextured model
    TVector3f Size;      // world units
    double MinVolume, MaxVolume;
};

void PrintTo(const TPropModelCase& c, std::ostream* out) {
    *out << c.Name;
}

class PropModel : public testing::TestWithParam<TPropModelCase> {};

TEST_P(PropModel, OneClosedSymmetricMeshOfItsSizeVolumeAndTexture) {
    const TPropModelCase& c = GetParam();
    const TModel model = c.Generate();
    ASSERT_EQ(model.Meshes.size(), 1u);
    const TModelMesh& mesh = model.Meshes.front();
    EXPECT_EQ(mesh.Name, c.Name);
    ExpectClosedAndClockwiseFromOutside(mesh);
    EXPECT_LE(mesh.Faces.size(), 400u) << "a modest triangle count";

    // Size and place, in world units: centred on the origin across, symmetric in x.
    TVector3f low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    std::set<std::array<float, 3>> points;
    for (const TVector3f& model_v : mesh.Vertices) {
        const TVector3f v = VectorScale(model_v, TankModelScale);
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        points.insert({model_v.x, model_v.y, model_v.z});
    }
    EXPECT_NEAR(high.x - low.x, c.Size.x, 0.2f);
    EXPECT_NEAR(high.y - low.y, c.Size.y, 0.2f);
    EXPECT_NEAR(high.z - low.z, c.Size.z, 0.2f);
    EXPECT_NEAR(low.x + high.x, 0.0f, 1e-4f);
    // Every vertex has its mirror image (up to the rounding of the lathe's sines).
    int unmirrored = 0;
    for (const auto& p : points)
        unmirrored += std::none_of(points.begin(), points.end(), [&](const std::array<float, 3>& q) {
            return std::fabs(q[0] + p[0]) < 1e-3f && std::fabs(q[1] - p[1]) < 1e-3f &&
                   std::fabs(q[2] - p[2]) < 1e-3f;
        });
    EXPECT_EQ(unmirrored, 0);
    const double volume = -SignedVolume6(mesh) / 6.0 * std::pow(TankModelScale, 3);
    EXPECT_GT(volume, c.MinVolume);
    EXPECT_LT(volume, c.MaxVolume);

    // Its texture, named in the list and the material, with a coordinate per vertex in range.
    if (*c.Texture != '\0') {
        ASSERT_EQ(model.Textures.size(), 1u);
        EXPECT_EQ(model.Textures[0], c.Texture);
        EXPECT_EQ(mesh.Materials.at(0).TextureFile, c.Texture);
        ASSERT_EQ(mesh.TexCoords.size(), mesh.Vertices.size());
        for (const auto& uv : mesh.TexCoords) {
            EXPECT_GE(uv[0], 0.0f);
            EXPECT_LE(uv[0], 1.0f);
            EXPECT_GE(uv[1], 0.0f);
            EXPECT_LE(uv[1], 1.0f);
        }
    } else {
        EXPECT_TRUE(model.Textures.empty());
        EXPECT_TRUE(mesh.TexCoords.empty());
    }
}

// Volumes: the crate exactly 6^3; the barrel a 16-sided prism of radius 2 (pi r^2 h less
// 2.5 %) with chamfers and hoops; the shell between a cone and a cylinder of its size.
INSTANTIATE_TEST_SUITE_P(
    Models, PropModel,
    testing::Values(TPropModelCase{"crate", GenerateCrateModel, CrateTextureFile, {6, 6, 6}, 215.99, 216.01},
                    TPropModelCase{
                        "barrel", GenerateBarrelModel, BarrelTextureFile, {4.16f, 5.5f, 4.16f}, 64.0, 70.0},
                    TPropModelCase{"shell", GenerateShellModel, "", {0.76f, 0.76f, 1.8f}, 0.231, 0.69}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
