// Scripted runs.
#include "app/ScriptedRun.h"

#include "platform/Cursor.h"
#include "platform/Joystick.h"

#include <cstdio>

namespace {
// Taken while static objects are initialised, before main() runs.
const std::chrono::steady_clock::time_point StartTime = std::chrono::steady_clock::now();
} // namespace

// Every call returns the same stored moment, so all load-step readings in MarkLoadStep share one
// origin.
std::chrono::steady_clock::time_point ProcessStartTime() {
    return StartTime;
}

// Subtracts in steady_clock ticks and converts to fractional milliseconds, so parts of a
// millisecond are kept: 1.5 ms comes back as 1.5, not 1.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Both the dialog time and the steps already recorded are taken off. With 900 ms since start, 300
// ms in the dialog and 450 ms already accounted for, sinceStart is 600, the step records 150 ms
// and LoadStepsMs_ becomes 600.
double TScriptedRun::MarkLoadStep(const std::string& step) {
    const double sinceStart = MillisecondsSince(ProcessStartTime()) - DialogMs_;
    Stats.LoadSteps.emplace_back(step, sinceStart - LoadStepsMs_);
    // Stored so that the next step measures from this one's end. Dialog time added between two
    // steps is still left out, because DialogMs_ is subtracted from each reading.
    LoadStepsMs_ = sinceStart;
    return sinceStart;
}

// The joystick a script declares: a virtual one, attached for the run's life, with a handle of
// its own through which the script sets its state.
class TScriptedJoystick {
public:
    // Each failure path calls Release before throwing, because a constructor that throws never
    // runs the destructor. Release checks each of the three resources, so a partial start is
    // undone without touching what was never taken.
    TScriptedJoystick(const TScriptCommand& declared, const std::string& fileName) {
        const std::string where = "script [" + fileName + "] line " + std::to_string(declared.Line) + ": ";
        Started_ = JoystickInit();
        if (!Started_)
            throw EScriptError(where + "no joystick can be attached: SDL's joystick support did not start");
        Index_ = JoystickAttachVirtual(declared.JoystickName, declared.Axes, declared.Buttons, declared.Hats);
        // A negative index means the attach failed, so opening is skipped. The null handle then
        // takes the same error path as a failed open.
        Handle_ = Index_ >= 0 ? JoystickOpen(Index_) : nullptr;
        if (Handle_ == nullptr) {
            Release();
            throw EScriptError(where + "the joystick '" + declared.JoystickName + "' cannot be attached");
        }
        // The declared counts bound the indices that Set accepts.
        Axes_ = declared.Axes;
        Buttons_ = declared.Buttons;
        Hats_ = declared.Hats;
    }
    ~TScriptedJoystick() { Release(); }
    TScriptedJoystick(const TScriptedJoystick&) = delete;
    TScriptedJoystick& operator=(const TScriptedJoystick&) = delete;

    // Indices past the declared counts are ignored, as a real joystick has no such part.
    void Set(const TScriptCommand& command) {
        // Verbs other than the three joystick verbs match no branch and do nothing. Value is cast
        // to the axis's 16-bit type or the hat's 8-bit type without any range check.
        if (command.Verb == TScriptVerb::Axis && command.Index < Axes_)
            JoystickSetVirtualAxis(Handle_, command.Index, static_cast<std::int16_t>(command.Value));
        else if (command.Verb == TScriptVerb::Button && command.Index < Buttons_)
            JoystickSetVirtualButton(Handle_, command.Index, command.Value != 0);
        else if (command.Verb == TScriptVerb::Hat && command.Index < Hats_)
            JoystickSetVirtualHat(Handle_, command.Index, static_cast<std::uint8_t>(command.Value));
    }

private:
    // Undoes the setup in reverse order: it closes the handle, detaches the virtual device, then
    // quits joystick support. Resetting the fields makes a second call do nothing.
    void Release() {
        if (Handle_ != nullptr)
            JoystickClose(Handle_);
        if (Index_ >= 0)
            JoystickDetachVirtual(Index_);
        if (Started_)
            JoystickQuit();
        Handle_ = nullptr;
        Index_ = -1;
        Started_ = false;
    }

    // Whether JoystickInit succeeded, so that Release pairs it with exactly one JoystickQuit.
    bool Started_ = false;
    // -1 while no virtual device is attached.
    int Index_ = -1;
    TJoystick* Handle_ = nullptr;
    int Axes_ = 0, Buttons_ = 0, Hats_ = 0;
};

// Without a script file there are no commands, so ApplyBeforeNextFrame issues nothing, and the
// cursor and focus settings are left as they were.
TScriptedRun::TScriptedRun(const TCommandLine& line) : Line_(line) {
    if (line.ScriptFile.empty())
        return;
    // Read before the cursor or focus is touched, so a script that fails to read throws without
    // changing either.
    Commands_ = ReadScriptFile(line.ScriptFile);
    UseScriptedCursor(true);
    // The script's joystick moves whether or not the desktop gives the window the focus.
    JoystickInputWithoutFocus(true);
    // One joystick at a time: each plug-in needs a pull-out before the next.
    bool plugged = false;
    // Only the order of plug-ins and pull-outs is checked here; whether a joystick can actually be
    // attached is found out when its command runs. A script may end with a joystick still plugged
    // in, because no final state is checked.
    for (const TScriptCommand& command : Commands_) {
        if (command.Verb != TScriptVerb::Joystick && command.Verb != TScriptVerb::Unplug)
            continue;
        // Plugging in while already plugged, or unplugging while not plugged, makes both sides
        // equal. For example, a second Joystick command with plugged true gives true == true and
        // throws.
        if ((command.Verb == TScriptVerb::Joystick) == plugged)
            throw EScriptError("script [" + line.ScriptFile + "] line " + std::to_string(command.Line) +
                               ": " +
                               (plugged ? "a joystick is plugged in already (unplug it first)"
                                        : "no joystick is plugged in"));
        plugged = !plugged;
    }
}

// Defined here, where TScriptedJoystick is a complete type, because the unique_ptr member needs
// the full type to delete it.
TScriptedRun::~TScriptedRun() = default;

// Runs every command whose frame is at or before the frame about to be drawn (Frames + 1), in file
// order, and stops at the first later command. A command never runs twice, because NextCommand_
// only advances.
void TScriptedRun::ApplyBeforeNextFrame(const TFormEvents& window, int clientLeft, int clientTop) {
    const int frame = Stats.Frames + 1;
    // Scripted times apply only to the frame their Time command falls on. Without one this frame,
    // ScriptedFrameTimes gives nothing, and the caller falls back to --frame-ms or the clock.
    FrameTimes_.reset();
    while (NextCommand_ < Commands_.size() && Commands_[NextCommand_].Frame <= frame) {
        const TScriptCommand& command = Commands_[NextCommand_++];
        // The modifier state is rebuilt for each command from the buttons and keys held so far, so
        // a Hold earlier in the same frame already counts for later commands.
        TShiftState shift = HeldButtons_;
        if (HeldKeys_[0x10] || HeldKeys_[0xA0] || HeldKeys_[0xA1])
            shift |= ssShift;
        if (HeldKeys_[0x11] || HeldKeys_[0xA2] || HeldKeys_[0xA3])
            shift |= ssCtrl;
        if (HeldKeys_[0x12] || HeldKeys_[0xA4] || HeldKeys_[0xA5])
            shift |= ssAlt;
        const TMouseButton button = command.RightButton ? TMouseButton::Right : TMouseButton::Left;
        const TShiftState buttonFlag = command.RightButton ? ssRight : ssLeft;
        switch (command.Verb) {
        case TScriptVerb::Hold:
        case TScriptVerb::Release:
            // Holding a key only changes the table; it reaches the window through AddHeldKeys and
            // the shift state, never as a key event.
            for (int key : command.Keys)
                HeldKeys_[key] = command.Verb == TScriptVerb::Hold;
            break;
        case TScriptVerb::Char:
            if (window.KeyPress)
                window.KeyPress(command.Character);
            break;
        case TScriptVerb::FunctionKey:
            if (window.KeyDown)
                window.KeyDown(command.VirtualKey, command.Repeat, shift);
            break;
        case TScriptVerb::MouseDown:
        case TScriptVerb::MouseUp:
        case TScriptVerb::MouseMove:
            // The scripted cursor moves before the handler is called for every mouse command, so a
            // handler that reads the cursor sees the command's point in screen coordinates.
            SetCursorScreenPosition(clientLeft + command.X, clientTop + command.Y);
            if (command.Verb == TScriptVerb::MouseMove) {
                if (window.MouseMove)
                    window.MouseMove(shift, command.X, command.Y);
            } else if (command.Verb == TScriptVerb::MouseDown) {
                // A press passes the state with the button's flag included, and a release passes
                // it without the flag, matching the state after the event.
                HeldButtons_ |= buttonFlag;
                if (window.MouseDown)
                    window.MouseDown(button, shift | buttonFlag, command.X, command.Y);
            } else {
                HeldButtons_ &= ~buttonFlag;
                if (window.MouseUp)
                    window.MouseUp(button, shift & ~buttonFlag, command.X, command.Y);
            }
            break;
        case TScriptVerb::MouseRelativeMove:
            if (window.MouseRelativeMove)
                window.MouseRelativeMove(shift, command.X, command.Y);
            break;
        case TScriptVerb::Wheel:
            if (window.MouseWheel) {
                int x = 0, y = 0;
                // A wheel command carries no position of its own; it uses wherever the scripted
                // cursor was last put.
                CursorScreenPosition(x, y);
                window.MouseWheel(shift, command.WheelDelta, x, y);
            }
            break;
        case TScriptVerb::Time:
            FrameTimes_ = TScriptFrameTimes{command.ElapsedMs, command.ControlDt};
            break;
        case TScriptVerb::Joystick:
            // The window hears of it as of a device plugged in, before this frame.
            try {
                // A joystick that cannot be attached is reported and skipped instead of ending the
                // run. JoysticksChanged still fires, and later Axis, Button and Hat commands are
                // dropped because Joystick_ stays empty.
                Joystick_ = std::make_unique<TScriptedJoystick>(command, Line_.ScriptFile);
            } catch (const EScriptError& error) {
                std::fprintf(stderr, "vorkatt: %s\n", error.what());
            }
            if (window.JoysticksChanged)
                window.JoysticksChanged();
            break;
        case TScriptVerb::Unplug:
            // Destroying the joystick closes and detaches it before the window is told.
            Joystick_.reset();
            if (window.JoysticksChanged)
                window.JoysticksChanged();
            break;
        case TScriptVerb::Axis:
        case TScriptVerb::Button:
        case TScriptVerb::Hat:
            if (Joystick_)
                Joystick_->Set(command);
            break;
        case TScriptVerb::Close:
            if (window.Close)
                window.Close();
            break;
        }
    }
}

// ORs with the table instead of replacing it, so keys the user holds on the real keyboard stay
// down alongside the script's.
void TScriptedRun::AddHeldKeys(TKeyTable& keyDown) const {
    for (std::size_t key = 0; key < keyDown.size(); ++key)
        keyDown[key] = keyDown[key] || HeldKeys_[key];
}

// Every frame counts, dialog frames included, because the script's frame numbers run over the
// whole run. Only main-window frame times go into the stats.
void TScriptedRun::FrameShown(double frameMs, bool mainWindow) {
    ++Stats.Frames;
    if (mainWindow && KeepsStats())
        Stats.FrameMs.Add(frameMs);
}

// Both outputs are attempted even when the first fails, so one failure does not lose the other.
// The result is false if either one failed.
bool TScriptedRun::Finish() {
    bool written = true;
    if (!Line_.ScreenshotFile.empty()) {
        // LastPicture_ is set only through KeepPicture, so this is the case where no frame was
        // drawn while pictures were being kept.
        if (!LastPicture_) {
            std::fprintf(stderr, "vorkatt: no picture was drawn, so %s was not written\n",
                         Line_.ScreenshotFile.c_str());
            written = false;
        } else {
            try {
                WritePngFile(Line_.ScreenshotFile, *LastPicture_);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "vorkatt: %s\n", error.what());
                written = false;
            }
        }
    }
    if (!Line_.StatsFile.empty()) {
        try {
            WriteStatsFile(Line_.StatsFile, Stats);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "vorkatt: %s\n", error.what());
            written = false;
        }
    }
    return written;
}
