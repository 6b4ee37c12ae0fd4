// The physics world's life and its material groups.
#include "physics/World.h"

namespace {
// The library subdivides any step longer than the frame this rate gives.
constexpr float MinimumFrameRate = 60.0f;
} // namespace

TWorld::TWorld() : World(NewtonCreate(nullptr, nullptr)) {
    NewtonSetMinimumFrameRate(World, MinimumFrameRate);
}

TWorld::~TWorld() {
    NewtonDestroy(World);
}

void TWorld::CreateMaterialGroups() {
    Groups.Default = NewtonMaterialGetDefaultGroupID(World);
    Groups.Tank = NewtonMaterialCreateGroupID(World);
}
