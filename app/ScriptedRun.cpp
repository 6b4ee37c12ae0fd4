// Scripted runs.
#include "app/ScriptedRun.h"

#include "platform/Cursor.h"

#include <cstdio>

namespace {
// Taken while static objects are initialised, before main() runs.
const std::chrono::steady_clock::time_point StartTime = std::chrono::steady_clock::now();
} // namespace

std::chrono::steady_clock::time_point ProcessStartTime() {
    return StartTime;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double TScriptedRun::MarkLoadStep(const std::string& step) {
    const double sinceStart = MillisecondsSince(ProcessStartTime()) - DialogMs_;
    Stats.LoadSteps.emplace_back(step, sinceStart - LoadStepsMs_);
    LoadStepsMs_ = sinceStart;
    return sinceStart;
}

TScriptedRun::TScriptedRun(const TCommandLine& line) : Line_(line) {
    if (!line.ScriptFile.empty()) {
        Commands_ = ReadScriptFile(line.ScriptFile);
        UseScriptedCursor(true);
    }
}

void TScriptedRun::ApplyBeforeNextFrame(const TFormEvents& window, int clientLeft, int clientTop) {
    const int frame = Stats.Frames + 1;
    while (NextCommand_ < Commands_.size() && Commands_[NextCommand_].Frame <= frame) {
        const TScriptCommand& command = Commands_[NextCommand_++];
        TShiftState shift = HeldButtons_;
        if (HeldKeys_[0x10] || HeldKeys_[0xA0] || HeldKeys_[0xA1])
            shift |= ssShift;
        if (HeldKeys_[0x11] || HeldKeys_[0xA2] || HeldKeys_[0xA3])
            shift |= ssCtrl;
        const TMouseButton button = command.RightButton ? TMouseButton::Right : TMouseButton::Left;
        const TShiftState buttonFlag = command.RightButton ? ssRight : ssLeft;
        switch (command.Verb) {
        case TScriptVerb::Hold:
        case TScriptVerb::Release:
            for (int key : command.Keys)
                HeldKeys_[key] = command.Verb == TScriptVerb::Hold;
            break;
        case TScriptVerb::Char:
            if (window.KeyPress)
                window.KeyPress(command.Character);
            break;
        case TScriptVerb::FunctionKey:
            if (window.KeyDown)
                window.KeyDown(command.VirtualKey, false);
            break;
        case TScriptVerb::MouseDown:
        case TScriptVerb::MouseUp:
        case TScriptVerb::MouseMove:
            SetCursorScreenPosition(clientLeft + command.X, clientTop + command.Y);
            if (command.Verb == TScriptVerb::MouseMove) {
                if (window.MouseMove)
                    window.MouseMove(shift, command.X, command.Y);
            } else if (command.Verb == TScriptVerb::MouseDown) {
                HeldButtons_ |= buttonFlag;
                if (window.MouseDown)
                    window.MouseDown(button, shift | buttonFlag, command.X, command.Y);
            } else {
                HeldButtons_ &= ~buttonFlag;
                if (window.MouseUp)
                    window.MouseUp(button, shift & ~buttonFlag, command.X, command.Y);
            }
            break;
        case TScriptVerb::Wheel:
            if (window.MouseWheel) {
                int x = 0, y = 0;
                CursorScreenPosition(x, y);
                window.MouseWheel(shift, command.WheelDelta, x, y);
            }
            break;
        }
    }
}

void TScriptedRun::AddHeldKeys(TKeyTable& keyDown) const {
    for (std::size_t key = 0; key < keyDown.size(); ++key)
        keyDown[key] = keyDown[key] || HeldKeys_[key];
}

void TScriptedRun::FrameShown(double frameMs, bool mainWindow) {
    ++Stats.Frames;
    if (mainWindow && KeepsStats())
        Stats.FrameMs.Add(frameMs);
}

bool TScriptedRun::Finish() {
    bool written = true;
    if (!Line_.ScreenshotFile.empty()) {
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
