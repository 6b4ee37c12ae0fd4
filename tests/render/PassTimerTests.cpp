// The pass timer: passes in the order met, a pass met twice added up, a pass's time at least
// what it took by the clock, and nothing at all when it is off.
#include "render/glPassTimer.h"
#include "support/GLTestContext.h"

#include <chrono>
#include <thread>

using PassTimer = GLTestContext;

TEST_F(PassTimer, PassesInOrderWithTheirTimes) {
    TPassTimer timer(true);
    timer.Pass("sky");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    timer.Pass("scene");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.Pass("sky");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto passes = timer.EndFrame();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].first, "sky");
    EXPECT_GE(passes[0].second, 10.0);
    EXPECT_EQ(passes[1].first, "scene");
    EXPECT_GE(passes[1].second, 2.0);
    EXPECT_TRUE(timer.EndFrame().empty()) << "each frame starts afresh";
}

TEST_F(PassTimer, OffMeasuresNothing) {
    TPassTimer timer(false);
    timer.Pass("sky");
    EXPECT_TRUE(timer.EndFrame().empty());
}
