// Message boxes on SDL.
#include "platform/MessageBox.h"

#include "base/Windows1252.h"
#include "platform/Environment.h"

#include <SDL.h>
#include <cstdio>

void ShowMessageBox(const std::string& caption, const std::string& text, TMessageBoxKind kind) {
    const std::string utf8Caption = Windows1252ToUtf8(caption);
    const std::string utf8Text = Windows1252ToUtf8(text);
    if (HeadlessMode()) {
        std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
        return;
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (kind == TMessageBoxKind::Warning)
        flags = SDL_MESSAGEBOX_WARNING;
    else if (kind == TMessageBoxKind::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    // The box needs the video subsystem; SDL starts what it needs. Without a display it
    // cannot show anything, so the text goes to stderr instead of being lost.
    if (SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
}
