// Pictures of the world drawn by the real program (shadows off, fixed 12 ms frames): the first
// frame is the sky and the tank, the terrain comes from the second; looking up with a scripted
// right-drag puts the sky in the upper part and the terrain in the lower, the distant terrain
// fogged towards (101, 145, 194).
//
// The sky does not depend on anything that moves, so a pixel of a later frame that differs
// from the first frame's (same camera) shows the scene, one that equals it shows the sky.
#include "ProgramRun.h"

#include "base/FileBytes.h"
#include "render/glOverlay.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr int Width = 1024, Height = 768;
constexpr int FogColour[3] = {101, 145, 194};

// Looking 40 degrees higher than at the start (160 pixels up at a quarter degree each): the
// view centre 5 degrees below the horizon. All of it happens before frame 1 is drawn.
constexpr const char* LookUp = "1 mousemove 500 400\n1 mousedown right 500 400\n1 mousemove 500 240\n"
                               "1 mouseup right 500 240\n";

class WorldPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path package = fs::path(VORKATT_BINARY_DIR) / "run" / "vorkatt.dat";
        ASSERT_TRUE(fs::exists(package)) << "the build makes build/run/vorkatt.dat";
        fs::copy_file(package, Scratch / "vorkatt.dat");
        WriteFileReplacing(Scratch / "settings.dat", TBytes{0x08, 0x08, 0x02, 0x0A}); // keyboard, shadows off
    }

    // The last of `frames` frames, as R, G, B, A top row first; the run's figures in `stats`.
    TBytes Picture(int frames, const std::string& script = {}) {
        std::vector<std::string> arguments = {
            "--frames",  std::to_string(frames), "--frame-ms", "12", "--screenshot", "shot.png", "--stats",
            "stats.json"};
        if (!script.empty()) {
            std::ofstream(Scratch / "script.txt") << script;
            arguments.insert(arguments.end(), {"--script", "script.txt"});
        }
        const TProgramResult result = RunProgram(Scratch.Path, arguments);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        const TBytes bytes = ReadFileBytes(Scratch / "stats.json");
        Stats = nlohmann::json::parse(bytes.begin(), bytes.end());
        TBytes rgba = ImageMagickRGBA(Scratch / "shot.png");
        EXPECT_EQ(rgba.size(), std::size_t(Width) * Height * 4);
        rgba.resize(std::size_t(Width) * Height * 4);
        return rgba;
    }

    static const std::uint8_t* Pixel(const TBytes& rgba, int x, int y) {
        return &rgba[(std::size_t(y) * Width + x) * 4];
    }
    // The share of pixels in rows [top, bottom) that show the scene (differ from the sky).
    static double SceneShare(const TBytes& sky, const TBytes& frame, int top, int bottom) {
        int scene = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < Width; ++x)
                scene += std::memcmp(Pixel(sky, x, y), Pixel(frame, x, y), 3) != 0 ? 1 : 0;
        return double(scene) / (double(bottom - top) * Width);
    }
    // The overlay's text lines, gauges and logo (with a margin), in pixels.
    static bool UnderOverlay(int x, int y) {
        const double vx = x * 640.0 / Width, vy = y * 480.0 / Height;
        const bool text = vy > OverlayTitleY - 14 && x < 700;
        const bool gauges =
            vx > LeftGaugeX0 - 4 && vx < RightGaugeX1 + 4 && vy > GaugeTop - 2 && vy < GaugeBottom + 2;
        const bool logo = vx >= LogoX0 && vy >= LogoY0;
        return text || gauges || logo;
    }
    static double FogDistance(const std::uint8_t* pixel) {
        return std::hypot(pixel[0] - FogColour[0], pixel[1] - FogColour[1], pixel[2] - FogColour[2]);
    }

    TScratchFolder Scratch;
    nlohmann::json Stats;
};

} // namespace

TEST_F(WorldPictureTest, TheFirstFrameIsSkyTheTerrainComesWithTheSecond) {
    // Without the playground, whose props stand against the sky in the first frame too.
    Scratch.Write("vorkatt.dat", PackageWithoutPlayground(Scratch / "vorkatt.dat"));
    const TBytes first = Picture(1);
    EXPECT_EQ(Stats["terrain_triangles"], 0) << "every leaf in view is compiled, none drawn";
    const TBytes second = Picture(2);
    EXPECT_GT(Stats["terrain_triangles"].get<int>(), 1000);
    // At the start the camera looks 45 degrees down: the terrain fills nearly all of the picture.
    EXPECT_GT(SceneShare(first, second, 0, Height), 0.9);
    // The first frame is the sky sphere, blue everywhere but under the overlay and the tank,
    // which the camera follows from the first frame on: it stands in the middle of the picture.
    const auto underTank = [](int x, int y) { return x > 300 && x < 724 && y > 180 && y < 560; };
    int blue = 0, sampled = 0, tankBlue = 0, tankSampled = 0;
    for (int y = 0; y < Height; y += 8)
        for (int x = 0; x < Width; x += 8) {
            if (UnderOverlay(x, y))
                continue;
            const std::uint8_t* p = Pixel(first, x, y);
            const int isBlue = p[2] > p[0] + 40 && p[2] > p[1] ? 1 : 0;
            (underTank(x, y) ? tankBlue : blue) += isBlue;
            ++(underTank(x, y) ? tankSampled : sampled);
        }
    EXPECT_EQ(blue, sampled);
    EXPECT_GT(sampled, (Width / 8) * (Height / 8) * 2 / 3);
    EXPECT_LT(tankBlue, tankSampled * 3 / 4) << "the tank covers a good part of the middle";
}

TEST_F(WorldPictureTest, LookingUpShowsSkyAboveAndFoggedTerrainBelow) {
    const TBytes sky = Picture(1, LookUp);
    EXPECT_FLOAT_EQ(Stats["camera"]["rotation"][0].get<float>(), 5.0f);
    const TBytes frame = Picture(3, LookUp);
    EXPECT_LT(SceneShare(sky, frame, 0, Height / 3), 0.02) << "the upper third is sky";
    EXPECT_GT(SceneShare(sky, frame, 2 * Height / 3, Height), 0.98) << "the lower third is terrain";

    // The terrain nearest the eye (the bottom rows) keeps its colours; some of the terrain in
    // the distance (the scene pixels near the top of the terrain) is all but the fog colour.
    double nearDistance = 0;
    for (int x = 0; x < Width; ++x)
        nearDistance += FogDistance(Pixel(frame, x, Height - 1));
    EXPECT_GT(nearDistance / Width, 60.0);
    int fogged = 0;
    for (int y = Height / 3; y < 2 * Height / 3; ++y)
        for (int x = 0; x < Width; ++x)
            if (std::memcmp(Pixel(sky, x, y), Pixel(frame, x, y), 3) != 0 &&
                FogDistance(Pixel(frame, x, y)) < 12.0)
                ++fogged;
    EXPECT_GT(fogged, Width * 10) << "at least ten rows' worth of fogged terrain";

    // Without looking up, the upper third is terrain too.
    const TBytes start = Picture(3);
    EXPECT_GT(SceneShare(Picture(1), start, 0, Height / 3), 0.9);
}

// The picture itself, against pictures the program drew before (tests/fixtures/pictures/): a
// change to how the frame is drawn may move a pixel here and there, never the picture. At most
// 1 % of the pixels may differ by more than 8 levels in a channel. The tank is still in the air
// in frame 3, so the physics does not move these pictures.
//
// A commit that changes the picture on purpose records the fixtures anew with
// VORKATT_RECORD_PICTURES=1 (the test then writes them instead of comparing) and says why.
TEST_F(WorldPictureTest, PicturesMatchTheRecordedOnes) {
    struct TCase {
        const char* Name;
        TBytes Settings;
        std::string Script;
    };
    const TCase cases[] = {
        {"start-shadows-off", {0x08, 0x08, 0x02, 0x0A}, ""},
        {"start-shadows-on", {0x08, 0x09, 0x02, 0x0A}, ""},
        {"horizon-debug-view", {0x08, 0x09, 0x02, 0x0A}, std::string(LookUp) + "1 char d\n"},
    };
    const bool record = std::getenv("VORKATT_RECORD_PICTURES") != nullptr;
    for (const TCase& c : cases) {
        WriteFileReplacing(Scratch / "settings.dat", c.Settings);
        const TBytes picture = Picture(3, c.Script);
        const fs::path fixture = fs::path(VORKATT_FIXTURE_DIR) / "pictures" / (std::string(c.Name) + ".png");
        if (record) {
            fs::create_directories(fixture.parent_path());
            fs::copy_file(Scratch / "shot.png", fixture, fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(fs::exists(fixture)) << fixture;
        const TBytes recorded = ImageMagickRGBA(fixture);
        ASSERT_EQ(recorded.size(), picture.size()) << c.Name;
        int differing = 0;
        for (std::size_t i = 0; i < picture.size(); i += 4)
            for (std::size_t channel = 0; channel < 3; ++channel)
                if (std::abs(int(picture[i + channel]) - int(recorded[i + channel])) > 8) {
                    ++differing;
                    break;
                }
        EXPECT_LE(differing, Width * Height / 100) << c.Name << ": " << differing << " pixels differ";
    }
}
