// Clocks on SDL's timer functions (usable without SDL_Init).
#include "platform/Clock.h"

#include <SDL.h>

std::uint32_t TimeGetTime() {
    return SDL_GetTicks();
}

std::uint64_t PerformanceCounter() {
    return SDL_GetPerformanceCounter();
}

std::uint64_t PerformanceFrequency() {
    return SDL_GetPerformanceFrequency();
}
