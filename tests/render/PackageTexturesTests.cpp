// Loading textures by name from loose files and package entries.
#include "render/glTextures.h"

#include "assets/VirtualFileSystem.h"
#include "render/glTextureManager.h"
#include "support/AssetFiles.h"
#include "support/GLTestContext.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh scratch folder, an empty package object and a new texture manager on top
// of the GL test context.
class LoadTextureTest : public GLTestContext {
protected:
    void SetUp() override {
        GLTestContext::SetUp();
        Folder = std::make_unique<TScratchFolder>(true);
    }
    // The manager is destroyed before the base teardown so that its textures are deleted while the
    // GL context still exists; the folder goes next.
    void TearDown() override {
        Manager.reset();
        Folder.reset();
        GLTestContext::TearDown();
    }
    // Makes an image with ImageMagick and returns its bytes.
    TBytes Image(const std::string& options, const std::string& name) {
        // ImageMagick picks the output format from the extension of the name. The file is removed
        // once read, so several images can be made under the same name.
        EXPECT_TRUE(Convert(options + " " + name));
        TBytes bytes = FileContents(name);
        std::filesystem::remove(name);
        return bytes;
    }
    void Open(const std::vector<TTestEntry>& entries) {
        // Each test builds its own package file from the given entries and opens it under this
        // name.
        Folder->Write("vorkatt.dat", BuildPackage(entries));
        Package.OpenPackage("vorkatt.dat");
    }

    std::unique_ptr<TScratchFolder> Folder;
    TVirtualFileSystem Package;
    std::unique_ptr<TTextureManager> Manager = std::make_unique<TTextureManager>();
};

} // namespace

TEST_F(LoadTextureTest, PngIsProbedFirstAndPackageEntriesAreRegisteredInCapitals) {
    const TBytes png = Image("-size 4x4 xc:red", "x.png"), jpg = Image("-size 8x8 xc:blue", "x.jpg");
    // The JPEG entry is listed before the PNG. A registered width of 4 therefore shows the probe
    // order, not the order of the entries.
    Open({{"detail", ".jpg", "", jpg}, {"detail", ".png", "", png}});
    ASSERT_TRUE(LoadTexture(Package, "detail", *Manager, false));
    ASSERT_EQ(Manager->Names.size(), 1u);
    EXPECT_EQ(Manager->Names[0], "DETAIL");
    EXPECT_EQ(Manager->GetTextureInfo("detail", TextureInfoWidth), 4); // the PNG
    EXPECT_EQ(Manager->GetTextureInfo("detail", TextureInfoFormat), GL_RGBA);

    // With the JPEG lying loose on disk the PNG entry still comes first, from the package.
    Folder->Write("detail.jpg", jpg);
    // The loose JPEG is 8 pixels wide, so a width of 4 proves that the package's PNG entry won
    // over the file on disk.
    ASSERT_TRUE(LoadTexture(Package, "detail", *Manager, false));
    EXPECT_EQ(Manager->Names.back(), "DETAIL");
    EXPECT_EQ(Manager->GetTextureInfo("detail", TextureInfoWidth), 4);
}

TEST_F(LoadTextureTest, LooseFileGoesThroughAddTextureAndLeavesThePackageAlone) {
    const TBytes png = Image("-size 6x6 xc:green", "x.png");
    // The entry's three bytes cannot decode. Success with nothing on stderr shows that the loose
    // file was used and the entry was never decoded.
    Open({{"concrete", ".png", "", {1, 2, 3}}}); // would not decode
    Folder->Write("concrete.png", png);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadTexture(Package, "concrete", *Manager, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(Manager->Names.size(), 1u);
    EXPECT_EQ(Manager->Names[0], "concrete"); // AddTexture keeps the name as given
    EXPECT_EQ(Manager->GetTextureInfo("concrete", TextureInfoWidth), 6);
}

TEST_F(LoadTextureTest, EveryEntryKindAndTheNamesThatFindNothing) {
    // An RLE-compressed true-colour TGA, expected below as GL_RGB.
    const TBytes tga = Image("-size 4x2 xc:white -type TrueColor -compress RLE", "x.tga");
    const TBytes jpg = Image("-size 8x8 xc:blue", "x.jpg");
    const TBytes dds =
        Image("-size 8x8 xc:red -alpha set -define dds:compression=dxt5 -define dds:mipmaps=0", "x.dds");
    Open({{"track", ".tga", "", tga},
          {"sky", ".jpg", "", jpg},
          {"skin", ".dds", "", dds},
          {"logo", ".PNG", "", Image("-size 4x4 xc:red", "x.png")},
          {"model", ".png", "textures/", Image("-size 2x2 xc:red", "y.png")}});
    struct Case {
        const char* name;
        const char* registered;
        GLenum format;
    };
    // A name with a folder prefix and an extension addresses the entry stored under "textures/".
    // It is still registered by its bare name in capitals.
    const Case cases[] = {
        {"track", "TRACK", GL_RGB},
        {"sky", "SKY", GL_RGB},
        {"skin", "SKIN", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"textures/model.png", "MODEL", GL_RGBA},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadTexture(Package, c.name, *Manager, false)) << c.name;
        EXPECT_EQ(Manager->Names.back(), c.registered);
        EXPECT_NE(Manager->TextureIDs.back(), 0u) << c.name;
        EXPECT_EQ(Manager->TextureInfos.back().Format, c.format) << c.name;
    }
    // An extension in capitals finds the entry, but no decoder takes it: texture 0.
    ASSERT_TRUE(LoadTexture(Package, "logo.PNG", *Manager, false));
    EXPECT_EQ(Manager->Names.back(), "LOGO");
    EXPECT_EQ(Manager->TextureIDs.back(), 0u);

    // Lookups that fail must leave the manager unchanged, so the count is taken before them and
    // compared after.
    const std::size_t registered = Manager->Names.size();
    for (const char* name : {"missing", "missing.png", "", ".png", "textures/"})
        EXPECT_FALSE(LoadTexture(Package, name, *Manager, false)) << name;
    EXPECT_EQ(Manager->Names.size(), registered);
}

TEST_F(LoadTextureTest, CorruptStreamEntriesRaiseAndRegisterNothing) {
    const TBytes jpg = Image("-size 64x64 plasma:", "x.jpg");
    // The JPEG is cut to half its bytes, so the decoder fails in the middle of the stream. The
    // exception propagates and no name is registered.
    Open({{"sky", ".jpg", "", TBytes(jpg.begin(), jpg.begin() + jpg.size() / 2)}});
    EXPECT_THROW(LoadTexture(Package, "sky", *Manager, false), EImageError);
    EXPECT_TRUE(Manager->Names.empty());
}
