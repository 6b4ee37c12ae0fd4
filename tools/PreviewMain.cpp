// vorkatt-preview: renders the generated tank and terrain the way the program draws them and
// writes the pictures as PNG, for looking at the assets without the program.
//
//   vorkatt-preview OUTPUT_FOLDER
//
// Writes tank-default.png (the program's start camera: 45 degrees down, distance 90),
// tank-low.png (25 degrees down), tank-front.png, tank-side.png and tank-alone.png.
#include "base/FileBytes.h"
#include "platform/Window.h"
#include "tools/AssetPreview.h"
#include "tools/ImageEncoders.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorkatt-preview OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        TWindowOptions options;
        options.Title = "Vorkatt preview";
        options.Hidden = true;
        TPlatformWindow window(options);
        const TPreviewScene scene = GeneratePreviewScene();
        const TVector3f resting = RestingTankPosition(scene.Heightmap);

        struct TShot {
            const char* File;
            float Pitch, Yaw, Distance;
            bool Terrain;
            bool Fog = true;
        };
        const TShot shots[] = {
            {"tank-default.png", 45, 45, 90, true},
            {"tank-low.png", 25, 45, 90, true},
            {"tank-front.png", 15, 0, 70, true},
            {"tank-side.png", 10, 90, 70, true},
            {"tank-alone.png", 25, 135, 75, false},
            {"tank-closeup.png", 12, -70, 40, false},
            {"terrain-high.png", 60, 30, 1400, true, false},
        };
        for (const TShot& shot : shots) {
            TPreviewView view;
            view.Pitch = shot.Pitch;
            view.Yaw = shot.Yaw;
            view.Distance = shot.Distance;
            view.Terrain = shot.Terrain;
            view.Fog = shot.Fog;
            view.TankPosition = resting;
            WriteFileReplacing(folder / shot.File, EncodePNG(RenderPreview(scene, view), false));
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorkatt-preview: %s\n", error.what());
        return 1;
    }
}
