// The two clocks measure the same time.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(Clock, MillisecondClockAndCounterAgree) {
    ASSERT_GT(PerformanceFrequency(), 1000u);
    const std::uint32_t ms0 = TimeGetTime();
    const std::uint64_t ticks0 = PerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const std::uint32_t ms1 = TimeGetTime();
    const std::uint64_t ticks1 = PerformanceCounter();
    const double counterMs = static_cast<double>(ticks1 - ticks0) * 1000.0 / PerformanceFrequency();
    EXPECT_GE(ms1 - ms0, 40u);
    EXPECT_GE(counterMs, 40.0);
    // Both read the same interval; the millisecond clock is whole milliseconds.
    EXPECT_NEAR(counterMs, static_cast<double>(ms1 - ms0), 2.5);
}
