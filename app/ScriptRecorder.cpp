// The script recorder.
#include "app/ScriptRecorder.h"

#include <cerrno>
#include <cstring>

// The header line starts with '#', so ParseScript skips it as a comment. When the file cannot be
// opened, Error_ holds the reason and every later Write does nothing.
TScriptRecorder::TScriptRecorder(const std::filesystem::path& path) : Path_(path) {
    File_.open(path, std::ios::binary | std::ios::trunc);
    if (!File_)
        Error_ = "the recording " + path.string() + " cannot be written: " + std::strerror(errno);
    else
        File_ << "# recorded by vorkatt: replay with --script\n";
}

// The first failure stays in Error_, so every later call returns here without writing anything.
void TScriptRecorder::Write(const TScriptCommand& command) {
    if (!Good())
        return;
    File_ << FormatScriptCommand(command) << '\n';
    if (!File_)
        Error_ =
            "the recording " + Path_.string() + " could not be written to the end: " + std::strerror(errno);
}

// The baseline is reset to rest values sized by the declared counts. Frame compares against it, so
// it writes only axes, buttons and hats that differ from rest.
void TScriptRecorder::Joystick(int frame, const std::string& name, int axes, int buttons, int hats) {
    if (JoystickDeclared_)
        return;
    JoystickDeclared_ = true;
    TScriptCommand command;
    command.Frame = frame;
    command.Verb = TScriptVerb::Joystick;
    command.JoystickName = name;
    command.Axes = axes;
    command.Buttons = buttons;
    command.Hats = hats;
    Write(command);
    // A fresh joystick reads centred and released: only what differs from that is written.
    Joystick_.Axes.assign(static_cast<std::size_t>(axes), 0);
    Joystick_.Buttons.assign(static_cast<std::size_t>(buttons), false);
    Joystick_.Hats.assign(static_cast<std::size_t>(hats), 0);
}

// Clearing Joystick_ empties the baseline, so Frame writes no axis, button or hat lines until the
// next declaration.
void TScriptRecorder::Unplugged(int frame) {
    if (!JoystickDeclared_)
        return;
    JoystickDeclared_ = false;
    TScriptCommand command;
    command.Frame = frame;
    command.Verb = TScriptVerb::Unplug;
    Write(command);
    Joystick_ = {};
}

// A time line is written every frame, so a replay uses the recorded times instead of the clock's.
// Keys are compared with Keys_, which starts all released, so keys already down when recording
// starts appear as a hold at the first recorded frame.
void TScriptRecorder::Frame(int frame, float elapsedMs, float controlDt, const TKeyTable& keys,
                            const TRecordedJoystick& joystick) {
    TScriptCommand times;
    times.Frame = frame;
    times.Verb = TScriptVerb::Time;
    times.ElapsedMs = elapsedMs;
    times.ControlDt = controlDt;
    Write(times);

    TScriptCommand hold, release;
    hold.Frame = release.Frame = frame;
    hold.Verb = TScriptVerb::Hold;
    release.Verb = TScriptVerb::Release;
    for (std::size_t key = 0; key < keys.size(); ++key)
        if (keys[key] != Keys_[key])
            (keys[key] ? hold : release).Keys.push_back(static_cast<int>(key));
    // Within a frame, releases are written before holds, and replay keeps that file order.
    if (!release.Keys.empty())
        Write(release);
    if (!hold.Keys.empty())
        Write(hold);
    Keys_ = keys;

    // Each part the joystick had when it was declared; a state with other counts is not ours.
    const auto changes = [&](TScriptVerb verb, const auto& now, auto& before) {
        for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
            if (now[i] == before[i])
                continue;
            TScriptCommand command;
            command.Frame = frame;
            command.Verb = verb;
            command.Index = static_cast<int>(i);
            command.Value = static_cast<int>(now[i]);
            Write(command);
            before[i] = now[i];
        }
    };
    changes(TScriptVerb::Axis, joystick.Axes, Joystick_.Axes);
    changes(TScriptVerb::Button, joystick.Buttons, Joystick_.Buttons);
    changes(TScriptVerb::Hat, joystick.Hats, Joystick_.Hats);
}

void TScriptRecorder::Event(int frame, TScriptCommand command) {
    command.Frame = frame;
    Write(command);
}

bool TScriptRecorder::Finish() {
    if (Good()) {
        File_.flush();
        if (!File_)
            Error_ = "the recording " + Path_.string() +
                     " could not be written to the end: " + std::strerror(errno);
    }
    File_.close();
    return Good();
}
