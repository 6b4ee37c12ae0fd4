// The application shell's shared state.
#include "app/ShellState.h"

// All start cleared: no quit, no pause, tank index 0 followed, no joystick or physics world yet,
// and no physics time owed.
bool QuitRequested = false;
bool PhysicsPaused = false;
bool DebugDraw = false;
int FollowedTank = 0;
TKeyTable KeyDown{};
TVector4f ShadowLight{0.0f, 25.0f, 0.0f, 0.0f};
TVector3f CameraTarget{0.0f, 0.0f, 0.0f};
TJoystick* OpenJoystick = nullptr;
NewtonWorld* PhysicsWorld = nullptr;
int DefaultMaterialGroup = 0;
int TankMaterialGroup = 0;
float PhysicsClock = 0.0f;
std::uint32_t LastFrameTime = 0;
std::vector<std::unique_ptr<TTrackedTank>> Tanks;
std::vector<TDebugContact> DebugContacts;
