// The texture registry: registration rules, case-insensitive look-up, binding with the alpha
// test, the drawn quad's orientation, and deleting what it owns.
#include "render/glTextureManager.h"

#include "render/glTextures.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

namespace {

// Each test builds its own TTextureManager, so registrations never carry over between tests.
class TextureManagerTest : public GLTestContext {
protected:
    // A 2 x 2 texture: bottom row red, green; top row blue, white.
    static GLuint Quadrants(TTextureManager& manager, GLenum format) {
        // Sixteen bytes are four RGBA texels, taken row by row starting with the row GL puts at t
        // = 0, so red and green form the bottom row.
        const TBytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        // Passing manager.LastTexture lets the following AddTextureByID record this texture's size
        // and format, so a test must call AddTextureByID right after Quadrants.
        const GLuint texture =
            CreateTexture(manager.LastTexture, 2, 2, format, rgba.data(), GL_NEAREST, GL_NEAREST, false);
        // Anisotropic sampling would blend neighbouring texels even with nearest filtering.
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
        return texture;
    }
    static GLint Integer(GLenum name) {
        // Starting at 0 keeps the result defined if the query writes nothing.
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
};

} // namespace

// A file that fails to open adds no name and still returns 0. A name already registered, in any
// case, returns its existing index without loading the new file.
TEST_F(TextureManagerTest, AddTextureRegistersEachNameOnce) {
    TScratchFolder folder(true);
    ASSERT_TRUE(Convert("-size 4x4 xc:red first.png"));
    ASSERT_TRUE(Convert("-size 8x8 xc:blue second.png"));
    folder.Write("broken.png", {1, 2, 3});
    TTextureManager manager;

    EXPECT_EQ(manager.AddTexture("missing.png", "missing", false), 0);
    EXPECT_TRUE(manager.Names.empty());

    // The result is the entry's index, which is 0 here because this is the first entry.
    EXPECT_EQ(manager.AddTexture("first.png", "Terrain", false), 0);
    EXPECT_EQ(manager.AddTexture("second.png", "terrain", false), 0); // registered: nothing loaded
    ASSERT_EQ(manager.TextureIDs.size(), 1u);
    EXPECT_EQ(manager.Names[0], "Terrain");
    // Width 4 comes from first.png, not the 8 of second.png, which confirms that the second call
    // loaded nothing.
    EXPECT_EQ(manager.GetTextureInfo("TERRAIN", TextureInfoWidth), 4);
    EXPECT_EQ(manager.GetTextureInfo("terrain", TextureInfoFormat), GL_RGBA);

    // A file that does not decode still registers its name, with texture 0 and the info the
    // previous load left in LastTexture.
    testing::internal::CaptureStderr();
    // The new entry's index is 1, even though decoding failed.
    EXPECT_EQ(manager.AddTexture("broken.png", "broken", false), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("PNG Unit"), std::string::npos);
    EXPECT_EQ(manager.TextureIDs[1], 0u);
    EXPECT_EQ(manager.GetTextureInfo("broken", TextureInfoID), 0);
    EXPECT_EQ(manager.GetTextureInfo("broken", TextureInfoWidth), 4);
    // Names, TextureIDs and TextureInfos are parallel, one slot per registration.
    EXPECT_EQ(manager.TextureInfos.size(), manager.Names.size());
}

// AddTextureByID upper-cases the name and never deduplicates. A second add of the same name
// appends a new entry, and look-up returns the latest one.
TEST_F(TextureManagerTest, AddTextureByIdStoresCapitalsAndTheLatestWins) {
    TTextureManager manager;
    const GLuint first = Quadrants(manager, GL_RGB);
    manager.AddTextureByID(first, "track");
    EXPECT_EQ(manager.Names[0], "TRACK");
    EXPECT_EQ(manager.GetTextureInfo("track", TextureInfoID), static_cast<int>(first));
    EXPECT_EQ(manager.GetTextureInfo("Track", TextureInfoHeight), 2);

    const GLuint second = Quadrants(manager, GL_RGBA);
    manager.AddTextureByID(second, "Track");
    EXPECT_EQ(manager.TextureIDs.size(), 2u);
    EXPECT_EQ(manager.GetTextureInfo("track", TextureInfoID), static_cast<int>(second));

    // For an unknown name the ID query gives -1 and kinds 1 to 3 give 0. An unknown kind gives 0
    // even for a known name.
    EXPECT_EQ(manager.GetTextureInfo("nothing", TextureInfoID), -1);
    for (std::uint16_t kind : {1, 2, 3})
        EXPECT_EQ(manager.GetTextureInfo("nothing", kind), 0);
    EXPECT_EQ(manager.GetTextureInfo("track", 9), 0);
}

// The alpha test follows the texture's format: an RGBA texture turns it on with GL_GREATER 0.1,
// and an RGB texture turns it off.
TEST_F(TextureManagerTest, BindTextureSetsUnitTextureAndAlphaTest) {
    TTextureManager manager;
    const GLuint opaque = Quadrants(manager, GL_RGB);
    manager.AddTextureByID(opaque, "concrete");
    const GLuint translucent = Quadrants(manager, GL_RGBA);
    manager.AddTextureByID(translucent, "newtonlogo");

    manager.BindTexture("newtonlogo", GL_TEXTURE1);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(translucent));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    GLfloat reference = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_FLOAT_EQ(reference, 0.1f);

    // "concrete.jpg" is not registered; cut before its first "." it is.
    manager.BindTexture("concrete.jpg", GL_TEXTURE0);
    // The first bind left unit 1 active, so this check shows the call switched back to unit 0.
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(opaque));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));

    // Unknown names change nothing.
    manager.BindTexture("sky.sphere", GL_TEXTURE1);
    manager.BindTexture("nothing", GL_TEXTURE1);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(opaque));
}

// A y-down projection would flip the picture unless DrawTexture compensates. The corner samples
// below show that the bottom texel row still ends up at the bottom of the window.
TEST_F(TextureManagerTest, DrawTextureShowsThePictureUprightUnderTheLoadingProjection) {
    TTextureManager manager;
    manager.AddTextureByID(Quadrants(manager, GL_RGBA), "loading");
    int width = 0, height = 0;
    Window->ClientSize(width, height);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With this projection the unit square from (0, 0) to (1, 1) fills the whole viewport.
    glOrtho(0, 1, 1, 0, -1, 1); // y runs down the screen, as on the loading screen
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    manager.DrawTexture("loading", 0, 0, 0, 1, 1);
    // Had this drawn anything, it would cover the top-left quarter, which is checked below to be
    // still blue.
    manager.DrawTexture("not-registered", 0, 0, 0, 0.5f, 0.5f);
    auto pixel = [&](int x, int y) { // window coordinates, y up
        std::uint8_t rgba[4] = {};
        // glReadPixels counts y from the bottom of the window.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return TBytes(rgba, rgba + 3);
    };
    // Quarter points sit at the centre of each quadrant, away from the edges where nearest
    // sampling changes colour.
    EXPECT_EQ(pixel(width / 4, height / 4), (TBytes{255, 0, 0}));     // bottom left: red
    EXPECT_EQ(pixel(3 * width / 4, height / 4), (TBytes{0, 255, 0})); // bottom right: green
    EXPECT_EQ(pixel(width / 4, 3 * height / 4), (TBytes{0, 0, 255})); // top left: blue
    EXPECT_EQ(pixel(3 * width / 4, 3 * height / 4), (TBytes{255, 255, 255}));
}

TEST_F(TextureManagerTest, DestructionDeletesEveryTexture) {
    GLuint texture = 0;
    {
        TTextureManager manager;
        texture = Quadrants(manager, GL_RGB);
        manager.AddTextureByID(texture, "sky");
        // An entry with texture 0 must not trip up deletion; the glGetError check below would
        // catch a GL error.
        manager.AddTextureByID(0, "nothing");
        EXPECT_TRUE(glIsTexture(texture));
    }
    EXPECT_FALSE(glIsTexture(texture));
    // Extension names match case-insensitively and only as whole names, so the prefix
    // "GL_ARB_texture" does not match.
    EXPECT_TRUE(ExtensionSupported("gl_arb_texture_compression"));
    EXPECT_FALSE(ExtensionSupported("GL_ARB_texture"));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
