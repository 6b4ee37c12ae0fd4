// The scene passes drawn into a real context: the terrain seen from above, lit and fogged
// towards the fog colour in the distance or unlit at 30 % without fog; seen from below it is
// culled; the terrain body's matrix places it; the state left on return; the sky turned by
// the camera alone, writing no depth.
#include "render/glScene.h"

#include "physics/Terrain.h"
#include "render/glOctree.h"
#include "render/glTextureManager.h"
#include "render/glTextures.h"
#include "support/GLTestContext.h"
#include "support/PhysicsTestWorld.h"

#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

constexpr int Size = 64; // the test window's client size
using TRgb = std::array<int, 3>;

// A texture of one colour, or of two: the picture's lower half `bottom`, its upper half `top`.
GLuint TwoColourTexture(TLastTexture& lastTexture, TRgb bottom, TRgb top) {
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < 8; ++row) // bottom row first
        for (int column = 0; column < 8; ++column)
            for (int channel = 0; channel < 3; ++channel)
                pixels.push_back(static_cast<std::uint8_t>((row < 4 ? bottom : top)[std::size_t(channel)]));
    const GLuint texture =
        CreateTexture(lastTexture, 8, 8, GL_RGB, pixels.data(), GL_NEAREST, GL_NEAREST, false);
    // Anisotropic sampling would blend the two halves even with nearest filtering.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    return texture;
}

class SceneTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        TextureManager = std::make_unique<TTextureManager>();
        for (const char* name : {"tankterrain", "detail"})
            TextureManager->AddTextureByID(
                TwoColourTexture(TextureManager->LastTexture, {255, 255, 255}, {255, 255, 255}), name);
        TextureManager->AddTextureByID(
            TwoColourTexture(TextureManager->LastTexture, {255, 0, 0}, {0, 0, 255}), "skysphere");

        // A flat terrain at y = -150 from -640 to 630 in x and z.
        TDecodedImage black;
        black.Width = black.Height = 128;
        black.Pixels.assign(128u * 128u * 3u, 0);
        TerrainTriangles = BuildTerrainTriangles(black);
        TerrainBody = CreateTerrainBody(Physics.World, TerrainTriangles);
        TerrainOctree = std::make_unique<TOctree>();
        TerrainOctree->OctreeMaxDepth = 8;
        TerrainOctree->ComputeBounds(TerrainTriangles);
        TerrainOctree->Build(TerrainTriangles.data(), TerrainTriangles.size(), TerrainOctree->Center,
                             TerrainOctree->Width);

        glViewport(0, 0, Size, Size);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f); // magenta: nothing drawn
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
    }
    void TearDown() override {
        // Their lists and textures go while the context is current.
        SkySphereList = TGLDisplayList();
        TerrainOctree.reset();
        TextureManager.reset();
        GLTestContext::TearDown();
    }

    // A narrow view (20 degrees) from 60 units above the terrain near its +z edge, looking
    // along -z and 5 degrees down: the picture's top rows show no terrain, the rows below
    // them the far terrain (1270 units away at most), the bottom rows terrain about 200 away.
    void Camera(float eyeY = -90.0f) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(20.0, 1.0, 1.0, 4096.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(5.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(0.0f, -eyeY, -630.0f);
        ViewFrustum.Update();
        CameraTarget = {0.0f, eyeY, 630.0f};
    }
    // Draws the scene twice (the first visit of each leaf compiles its list) and reads the picture.
    std::vector<TRgb> Draw(bool lit) {
        for (int pass = 0; pass < 2; ++pass) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            RenderScene(lit, {});
        }
        std::vector<std::uint8_t> rgb(Size * Size * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Size, Size, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::vector<TRgb> picture;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            picture.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
        return picture;
    }
    // Picture row counted from the top, at the middle column.
    static TRgb At(const std::vector<TRgb>& picture, int rowFromTop) {
        return picture[std::size_t((Size - 1 - rowFromTop) * Size + Size / 2)];
    }
    static int TopTerrainRow(const std::vector<TRgb>& picture) {
        for (int row = 0; row < Size; ++row)
            if (At(picture, row) != TRgb{255, 0, 255})
                return row;
        return Size;
    }
    static void ExpectNear(const TRgb& actual, const TRgb& expected, int tolerance, const std::string& what) {
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[c], expected[c], tolerance)
                << what << ": (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ")";
    }

    // The scene pass over this fixture's terrain; keeps the count of triangles drawn.
    void RenderScene(bool lit, const std::vector<std::unique_ptr<TTankDrawing>>& tanks) {
        TerrainTrianglesDrawn = ::RenderScene(
            lit, tanks,
            TSceneTerrain{*TextureManager, TerrainBody, TerrainOctree.get(), ViewFrustum, CameraTarget});
    }

    TPhysicsTestWorld Physics;
    std::unique_ptr<TTextureManager> TextureManager;
    TTerrainVertices TerrainTriangles;
    NewtonBody* TerrainBody = nullptr;
    std::unique_ptr<TOctree> TerrainOctree;
    TFrustum ViewFrustum;
    TVector3f CameraTarget{0.0f, 0.0f, 0.0f};
    std::int64_t TerrainTrianglesDrawn = 0;
    TGLDisplayList SkySphereList;
};

} // namespace

TEST_F(SceneTest, LitTerrainFadesIntoTheFogColourUnlitIsDimAndUnfogged) {
    Camera();
    const std::vector<TRgb> lit = Draw(true);
    EXPECT_GT(TerrainTrianglesDrawn, 0);
    const int top = TopTerrainRow(lit);
    ASSERT_GT(top, 5) << "no terrain above the horizon";
    ASSERT_LT(top, Size - 20);
    ExpectNear(At(lit, 0), {255, 0, 255}, 0, "above the horizon");
    // Farther than 768 units: all fog, (101, 145, 194); nearer than 256: the white textures.
    ExpectNear(At(lit, top), {101, 145, 194}, 2, "far terrain");
    ExpectNear(At(lit, Size - 1), {255, 255, 255}, 1, "near terrain");
    const TRgb middle = At(lit, (top + Size) / 2);
    EXPECT_LT(middle[0], 250) << "partly fogged in between";
    EXPECT_GT(middle[0], 110);

    const std::vector<TRgb> unlit = Draw(false);
    EXPECT_EQ(TopTerrainRow(unlit), top);
    for (int row : {top, (top + Size) / 2, Size - 1})
        ExpectNear(At(unlit, row), {77, 77, 77}, 1, "unlit row " + std::to_string(row)); // 0.3 x 255
}

TEST_F(SceneTest, TheTerrainIsCulledFromBelowAndPlacedByItsBodysMatrix) {
    // The eye 20 units under the terrain: its upper side faces away.
    Camera(-170.0f);
    EXPECT_EQ(TopTerrainRow(Draw(true)), Size);
    // The body raised by 100 units puts the terrain 60 units over the eye: still the lower side.
    Camera();
    NewtonBodySetMatrix(TerrainBody, TranslationMatrix(0.0f, 100.0f, 0.0f).data());
    EXPECT_EQ(TopTerrainRow(Draw(true)), Size);
    // Lowered by 100 units instead, it lies 160 units below the eye: even the bottom row is
    // about 600 units away and partly fogged.
    NewtonBodySetMatrix(TerrainBody, TranslationMatrix(0.0f, -100.0f, 0.0f).data());
    const std::vector<TRgb> lowered = Draw(true);
    EXPECT_LT(TopTerrainRow(lowered), Size);
    EXPECT_LT(At(lowered, Size - 1)[0], 240);
    EXPECT_GT(At(lowered, Size - 1)[0], 110);
}

TEST_F(SceneTest, StateOnReturn) {
    Camera();
    for (const bool lit : {true, false}) {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        glEnable(GL_FOG);
        glDisable(GL_CULL_FACE);
        glColor3f(0.2f, 0.4f, 0.6f);
        std::array<GLfloat, 16> before{}, after{};
        glGetFloatv(GL_MODELVIEW_MATRIX, before.data());
        RenderScene(lit, {});
        glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
        EXPECT_EQ(before, after);
        GLint value = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
        EXPECT_EQ(value, GL_TEXTURE0);
        glActiveTexture(GL_TEXTURE1);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        glActiveTexture(GL_TEXTURE0);
        EXPECT_FALSE(glIsEnabled(GL_FOG));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        glGetIntegerv(GL_CULL_FACE_MODE, &value);
        EXPECT_EQ(value, GL_BACK);
        GLint matrixMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
        std::array<GLfloat, 4> colour{};
        glGetFloatv(GL_CURRENT_COLOR, colour.data());
        EXPECT_EQ(colour, (std::array<GLfloat, 4>{1, 1, 1, 1}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(SceneTest, SkyTurnsWithTheCameraAloneAndWritesNoDepth) {
    SkySphereList = BuildSkySphereList(*TextureManager);
    ASSERT_NE(SkySphereList.Name(), 0u);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 1.0, 1.0, 4096.0);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_CULL_FACE); // the sphere is seen from inside
    struct TCase {
        float Pitch; // CameraRotation.x: positive looks down
        TRgb Expected;
    };
    // The picture's upper half (blue) is the sky's zenith, the lower half (red) its nadir.
    for (const TCase& c : {TCase{-90.0f, {0, 0, 255}}, TCase{90.0f, {255, 0, 0}}}) {
        SCOPED_TRACE(c.Pitch);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        RenderSky(SkySphereList, {c.Pitch, 30.0f, 0.0f});
        std::array<GLfloat, 16> modelView{};
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
        EXPECT_EQ(modelView, MatrixIdentity());
        std::uint8_t rgb[3];
        glReadPixels(Size / 2, Size / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        ExpectNear({rgb[0], rgb[1], rgb[2]}, c.Expected, 0, "centre");
        std::vector<GLfloat> depth(Size * Size);
        glReadPixels(0, 0, Size, Size, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        EXPECT_EQ(*std::min_element(depth.begin(), depth.end()), 1.0f);
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask, GL_TRUE);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
}
