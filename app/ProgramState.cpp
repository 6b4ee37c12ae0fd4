// The program's state (see ProgramState.h).
#include "app/ProgramState.h"

TProgramState::TProgramState(const TSettings& settings) : Settings(settings) {
    TextureManager = std::make_unique<TTextureManager>();
    PackageFS = std::make_unique<TVirtualFileSystem>();
}
