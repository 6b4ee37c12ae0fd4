// Joysticks on SDL2.
#include "platform/Joystick.h"

#include "base/Windows1252.h"

#include <SDL.h>

// Keeps the trigger axis next to the SDL device, looked up once in JoystickOpen, so reading it
// later needs no game-controller look-up.
struct TJoystick {
    SDL_Joystick* Device;
    int RightTriggerAxis = -1; // a known game controller's, found when it was opened
};

namespace {

// The joystick axis SDL's game-controller database binds to the pad's right trigger; -1 for a
// joystick it does not know as a controller or one whose trigger is a button.
int RightTriggerAxisOf(int index) {
    // Init and quit of the game-controller subsystem nest, so this pair leaves any start made
    // elsewhere in place.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return -1;
    int axis = -1;
    // The controller is opened only long enough to read the binding; the joystick the caller uses
    // is a separate open of the same index.
    if (SDL_IsGameController(index))
        if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
            const SDL_GameControllerButtonBind bind =
                SDL_GameControllerGetBindForAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
            if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS)
                axis = bind.value.axis;
            SDL_GameControllerClose(controller);
        }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return axis;
}

} // namespace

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
    // A failed start leaves Started_ false so a later Start tries again; a successful one is never
    // repeated, so the destructor's single JoystickQuit matches it.
    if (!Started_)
        Started_ = JoystickInit();
    return Started_;
}

TOpenJoystick::~TOpenJoystick() {
    // JoystickClose ignores null, so an object that never opened anything, or was closed, needs no
    // check here.
    JoystickClose(Joystick_);
}

void TOpenJoystick::Close() {
    JoystickClose(Joystick_);
    // Cleared so the destructor does not close the same joystick a second time.
    Joystick_ = nullptr;
}

void TOpenJoystick::Open(int index) {
    // The joystick held before is closed first; when the index has no joystick the holder ends up
    // empty.
    JoystickClose(Joystick_);
    Joystick_ = JoystickOpen(index);
}

int JoystickCount() {
    const int count = SDL_NumJoysticks();
    // A negative count, SDL's error result, is reported as no joysticks.
    return count < 0 ? 0 : count;
}

std::string JoystickName(int index) {
    const char* name = SDL_JoystickNameForIndex(index);
    // A null name from SDL, as for an index with no joystick, gives the empty string.
    return name != nullptr ? Utf8ToWindows1252(name) : std::string();
}

std::optional<TControllerLayout> ControllerLayout(int index) {
    // The controller API rides on the joystick subsystem the caller started; it nests like it.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return std::nullopt;
    std::optional<TControllerLayout> layout;
    if (SDL_IsGameController(index)) {
        if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
            // Each lambda returns the joystick index bound to a controller part, or -1 when the
            // part is unbound or bound to another kind of input, such as an axis part on a button.
            const auto axis = [&](SDL_GameControllerAxis part) {
                const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(controller, part);
                return bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS ? bind.value.axis : -1;
            };
            const auto button = [&](SDL_GameControllerButton part) {
                const SDL_GameControllerButtonBind bind =
                    SDL_GameControllerGetBindForButton(controller, part);
                return bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON ? bind.value.button : -1;
            };
            const TControllerLayout found{axis(SDL_CONTROLLER_AXIS_LEFTY), axis(SDL_CONTROLLER_AXIS_RIGHTY),
                                          button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
                                          button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)};
            // A single -1 among the four leaves layout empty, so callers get either all four
            // indices or none.
            if (found.LeftStickY >= 0 && found.RightStickY >= 0 && found.LeftShoulder >= 0 &&
                found.RightShoulder >= 0)
                layout = found;
            SDL_GameControllerClose(controller);
        }
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return layout;
}

TJoystick* JoystickOpen(int index) {
    SDL_Joystick* device = SDL_JoystickOpen(index);
    if (device == nullptr)
        return nullptr;
    // The TJoystick is allocated here and owned by the caller until JoystickClose, which closes
    // the device and deletes it.
    return new TJoystick{device, RightTriggerAxisOf(index)};
}

void JoystickClose(TJoystick* joystick) {
    if (joystick == nullptr)
        return;
    SDL_JoystickClose(joystick->Device);
    delete joystick;
}

bool JoystickAttached(TJoystick* joystick) {
    // Null counts as not attached, so a holder whose open failed reads as unplugged.
    return joystick != nullptr && SDL_JoystickGetAttached(joystick->Device) == SDL_TRUE;
}

int JoystickRightTriggerAxis(TJoystick* joystick) {
    return joystick != nullptr ? joystick->RightTriggerAxis : -1;
}

// joystick must be non-null here and in the Get and SetVirtual functions below, unlike
// JoystickAttached and JoystickRightTriggerAxis, which accept null.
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

void JoystickInputWithoutFocus(bool allowed) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, allowed ? "1" : "0");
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

namespace {

int AttachVirtual(const std::string& name, SDL_JoystickType type, int axes, int buttons, int hats) {
    const std::string utf8 = Windows1252ToUtf8(name);
    SDL_VirtualJoystickDesc description;
    // Zeroing first leaves every descriptor field not set below, such as the callbacks, at zero.
    SDL_zero(description);
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = static_cast<Uint16>(type);
    description.naxes = static_cast<Uint16>(axes);
    description.nbuttons = static_cast<Uint16>(buttons);
    description.nhats = static_cast<Uint16>(hats);
    // name points into utf8, which lives until this function returns, past the attach call that
    // reads it.
    description.name = utf8.c_str();
    return SDL_JoystickAttachVirtualEx(&description);
}

} // namespace

int JoystickAttachVirtual(const std::string& name, int axes, int buttons, int hats) {
    return AttachVirtual(name, SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats);
}

int JoystickAttachVirtualController(const std::string& name) {
    // SDL maps a virtual game controller's axes and buttons in the standard pad's order.
    return AttachVirtual(name, SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                         SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1, 0);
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
