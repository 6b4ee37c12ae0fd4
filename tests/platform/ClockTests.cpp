// The two clocks measure the same time in their own units.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(Clock, MillisecondClockLiesBetweenTwoCounterIntervals) {
    // The counter is read around each millisecond reading, once outside and once inside:
    // the time between the two millisecond readings is at most the outer counter interval
    // and at least the inner one, however long the machine keeps the thread waiting between
    // reads. The millisecond clock counts whole milliseconds, so it may differ by less than
    // one from the true interval. A clock in other units than milliseconds, or a counter
    // frequency that does not match the counter, falls outside.
    ASSERT_GT(PerformanceFrequency(), 1000u);
    const auto milliseconds = [](std::uint64_t ticks) {
        return static_cast<double>(ticks) * 1000.0 / static_cast<double>(PerformanceFrequency());
    };
    const std::uint64_t outer0 = PerformanceCounter();
    const std::uint32_t ms0 = TimeGetTime();
    const std::uint64_t inner0 = PerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint64_t inner1 = PerformanceCounter();
    const std::uint32_t ms1 = TimeGetTime();
    const std::uint64_t outer1 = PerformanceCounter();

    const double elapsed = ms1 - ms0; // unsigned 32-bit difference, as the frame loop takes it
    EXPECT_GE(milliseconds(inner1 - inner0), 50.0);
    EXPECT_GT(elapsed, milliseconds(inner1 - inner0) - 1.0);
    EXPECT_LT(elapsed, milliseconds(outer1 - outer0) + 1.0);
}
