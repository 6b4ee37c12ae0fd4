// The platform layer's start and end on SDL.
#include "platform/Platform.h"

#include "base/Windows1252.h"

#include <SDL.h>

void PlatformInit(const std::string& applicationTitle) {
    // The title is converted from the 8-bit code page to the UTF-8 SDL expects, and the hint is
    // set before the video subsystem starts.
    SDL_SetHint(SDL_HINT_APP_NAME, Windows1252ToUtf8(applicationTitle).c_str());
    SDL_InitSubSystem(SDL_INIT_VIDEO);
}

void PlatformQuit() {
    SDL_Quit();
}

std::string ProgramFolder() {
    char* folder = SDL_GetBasePath();
    if (folder == nullptr)
        return {};
    // Copied into the string before the buffer SDL allocated is freed.
    const std::string result = folder;
    SDL_free(folder);
    return result;
}
