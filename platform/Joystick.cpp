// Joysticks on SDL2.
#include "platform/Joystick.h"

#include "base/Windows1252.h"

#include <SDL.h>

struct TJoystick {
    SDL_Joystick* Device;
};

bool JoystickInit() {
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

void JoystickQuit() {
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TJoystickLibrary::~TJoystickLibrary() {
    if (Started_)
        JoystickQuit();
}

bool TJoystickLibrary::Start() {
    if (!Started_)
        Started_ = JoystickInit();
    return Started_;
}

TOpenJoystick::~TOpenJoystick() {
    JoystickClose(Joystick_);
}

void TOpenJoystick::Open(int index) {
    JoystickClose(Joystick_);
    Joystick_ = JoystickOpen(index);
}

int JoystickCount() {
    const int count = SDL_NumJoysticks();
    return count < 0 ? 0 : count;
}

std::string JoystickName(int index) {
    const char* name = SDL_JoystickNameForIndex(index);
    return name != nullptr ? Utf8ToWindows1252(name) : std::string();
}

TJoystick* JoystickOpen(int index) {
    SDL_Joystick* device = SDL_JoystickOpen(index);
    if (device == nullptr)
        return nullptr;
    return new TJoystick{device};
}

void JoystickClose(TJoystick* joystick) {
    if (joystick == nullptr)
        return;
    SDL_JoystickClose(joystick->Device);
    delete joystick;
}

int JoystickNumAxes(TJoystick* joystick) {
    return SDL_JoystickNumAxes(joystick->Device);
}
int JoystickNumButtons(TJoystick* joystick) {
    return SDL_JoystickNumButtons(joystick->Device);
}
int JoystickNumHats(TJoystick* joystick) {
    return SDL_JoystickNumHats(joystick->Device);
}

void JoystickUpdate() {
    SDL_JoystickUpdate();
}

std::int16_t JoystickGetAxis(TJoystick* joystick, int axis) {
    return SDL_JoystickGetAxis(joystick->Device, axis);
}

std::uint8_t JoystickGetButton(TJoystick* joystick, int button) {
    return SDL_JoystickGetButton(joystick->Device, button);
}

std::uint8_t JoystickGetHat(TJoystick* joystick, int hat) {
    return SDL_JoystickGetHat(joystick->Device, hat);
}

int JoystickAttachVirtual(const std::string& name, int axes, int buttons, int hats) {
    const std::string utf8 = Windows1252ToUtf8(name);
    SDL_VirtualJoystickDesc description;
    SDL_zero(description);
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = static_cast<Uint16>(axes);
    description.nbuttons = static_cast<Uint16>(buttons);
    description.nhats = static_cast<Uint16>(hats);
    description.name = utf8.c_str();
    return SDL_JoystickAttachVirtualEx(&description);
}

void JoystickDetachVirtual(int index) {
    SDL_JoystickDetachVirtual(index);
}

void JoystickSetVirtualAxis(TJoystick* joystick, int axis, std::int16_t value) {
    SDL_JoystickSetVirtualAxis(joystick->Device, axis, value);
}

void JoystickSetVirtualButton(TJoystick* joystick, int button, bool pressed) {
    SDL_JoystickSetVirtualButton(joystick->Device, button, pressed ? 1 : 0);
}

void JoystickSetVirtualHat(TJoystick* joystick, int hat, std::uint8_t value) {
    SDL_JoystickSetVirtualHat(joystick->Device, hat, value);
}
