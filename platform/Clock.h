// The program's two clocks: a millisecond clock for the physics time debt and a
// high-resolution counter for measuring a frame's own work.
#pragma once

#include <cstdint>

// Milliseconds since the platform layer started, as an unsigned 32-bit count that wraps
// after about 49 days. Differences taken in unsigned 32-bit arithmetic stay right across
// the wrap.
std::uint32_t TimeGetTime();

// Ticks of the high-resolution counter; PerformanceFrequency ticks make one second.
std::uint64_t PerformanceCounter();
std::uint64_t PerformanceFrequency();
