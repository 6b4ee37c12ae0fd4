// The tank as the program's start camera sees it (45 degrees down, distance 90), rendered by
// Mesa: it fills about a third of the window's height and stands in the middle.
#include "tools/AssetPreview.h"

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cmath>

class AssetPreview : public GLTestContext {};

TEST_F(AssetPreview, TankFillsAboutAThirdOfTheWindowAtTheStartCamera) {
    TPreviewScene scene = GeneratePreviewScene();
    TPreviewView view; // 1024 x 768, the program's camera rotation (45, 45) and zoom -90
    view.Terrain = false;
    const TImage picture = RenderPreview(scene, view);
    const TColor background = picture.Get(0, 0);
    int top = picture.Height(), bottom = -1;
    long sumX = 0, count = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const TColor c = picture.Get(x, y);
            if (std::fabs(c.r - background.r) + std::fabs(c.g - background.g) +
                    std::fabs(c.b - background.b) <
                0.02f)
                continue;
            top = std::min(top, y), bottom = std::max(bottom, y);
            sumX += x, ++count;
        }
    ASSERT_GT(count, 0) << "nothing drawn";
    const float heightFraction = static_cast<float>(bottom - top + 1) / picture.Height();
    EXPECT_GT(heightFraction, 0.25f);
    EXPECT_LT(heightFraction, 0.42f);
    EXPECT_NEAR(static_cast<float>(sumX) / count, picture.Width() / 2.0f, picture.Width() * 0.1f);
    EXPECT_NEAR((top + bottom) / 2.0f, picture.Height() / 2.0f, picture.Height() * 0.1f);
}
