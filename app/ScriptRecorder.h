// Records a run as a script that --script plays back exactly: for every frame the times the
// clock gave it, the key table, the joystick's state; and the events between frames
// (characters, function keys, mouse buttons, moves and wheel, the close request) at the frame
// they act before. Only changes are written: a key held for a minute is one hold and one
// release line.
#pragma once

#include "app/Script.h"
#include "platform/Keyboard.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The joystick's state as the controls read it, in the recording's terms.
struct TRecordedJoystick {
    std::vector<std::int16_t> Axes;
    std::vector<bool> Buttons;
    std::vector<std::uint8_t> Hats;
};

class TScriptRecorder {
public:
    // Opens the file for writing, replacing it. A file that cannot be opened leaves the
    // recorder failed, with the reason in Error().
    explicit TScriptRecorder(const std::filesystem::path& path);

    const std::filesystem::path& Path() const { return Path_; }
    // False once a line could not be written (folder not writable, disk full); nothing more is
    // written then.
    bool Good() const { return Error_.empty(); }
    const std::string& Error() const { return Error_; }

    // The joystick the run opened (plugged in, for a replay), written before its state, and
    // its pulling out. A second declaration before a pull-out is ignored.
    void Joystick(int frame, const std::string& name, int axes, int buttons, int hats);
    void Unplugged(int frame);
    // One frame's input, as the frame read it: its times, the key table and the joystick.
    void Frame(int frame, float elapsedMs, float controlDt, const TKeyTable& keys,
               const TRecordedJoystick& joystick);
    // An event acting before the given frame (its Frame field is set here).
    void Event(int frame, TScriptCommand command);

    // Writes out what is buffered; false (with Error()) when it could not be written.
    bool Finish();

private:
    void Write(const TScriptCommand& command);

    std::filesystem::path Path_;
    std::ofstream File_;
    std::string Error_;
    TKeyTable Keys_{};
    TRecordedJoystick Joystick_;
    bool JoystickDeclared_ = false;
};
