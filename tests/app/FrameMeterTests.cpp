// The status panel's figures over the last second, and the panel's lines.
#include "app/FrameMeter.h"

#include <gtest/gtest.h>

TEST(FrameMeter, FiguresCoverTheLastSecondOnly) {
    TFrameMeter meter;
    EXPECT_EQ(meter.Figures().FramesPerSecond, 0);
    // A slow second (ten frames of 100 ms, one step each of 0.5 ms), then a fast one (50 frames
    // of 20 ms, two steps of 0.25 ms each): the figures are the fast second's alone.
    std::uint32_t now = 4000000000u; // near the clock's wrap, which it passes
    for (int i = 0; i < 10; ++i)
        meter.Add({now += 100, 100.0, 1, 0.5});
    for (int i = 0; i < 50; ++i)
        meter.Add({now += 20, 20.0 + (i % 3), 2, 0.5});
    const TStatusFigures figures = meter.Figures();
    EXPECT_EQ(figures.FramesPerSecond, 50);
    EXPECT_DOUBLE_EQ(figures.FrameMedianMs, 21.0);
    EXPECT_DOUBLE_EQ(figures.StepMs, 0.25);
    EXPECT_DOUBLE_EQ(figures.StepsPerFrame, 2.0);
}

TEST(FrameMeter, KeepsAtMostItsBoundEvenAtThousandsOfFramesPerSecond) {
    TFrameMeter meter;
    for (int i = 0; i < 10000; ++i)
        meter.Add({1000u + static_cast<std::uint32_t>(i / 10), 0.1, 0, 0});
    EXPECT_EQ(meter.Figures().FramesPerSecond, static_cast<int>(TFrameMeter::MaxFrames));
}

TEST(FrameMeter, PanelLines) {
    const std::vector<std::string> lines =
        StatusPanelLines({58, 17.25, 0.0931, 1.4}, 13812, "adaptive", true);
    const std::vector<std::string> expected = {"58 fps   frame 17.2 ms",
                                               "physics 0.093 ms per step, 1.4 steps per frame",
                                               "terrain 13812 triangles", "vsync adaptive", "REC"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(StatusPanelLines({}, 0, "off", false).size(), 4u);
}
