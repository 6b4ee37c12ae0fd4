// Timed input for scripted runs and recordings, read from a text file: one command per line,
// "<frame> <verb> <arguments>", '#' starts a comment. Frames count from 1 over the whole
// run; a command acts before its frame is drawn, in the order of the file.
//   hold KEY...  release KEY...        KEY: PageUp PageDown Insert Delete Home End Space, or 0..255
//   char C                             one character, or a code of two or more digits (char 27)
//   fkey F1..F12 [repeat]              repeat: the key's auto-repeat while held
//   mousedown left|right X Y   mousemove X Y   mouseup left|right X Y    (client pixels)
//   mouserel DX DY                     a move while the orbit holds the pointer (pixels)
//   wheel DELTA
//   time MS CONTROL                    this frame's physics time in ms and control time in
//                                      hundredths of a second, instead of the clock's
//   joystick AXES BUTTONS HATS NAME    a joystick with these counts and name (%XX escapes for
//                                      '%', '#', spaces and control characters) plugged in
//   unplug                             that joystick pulled out
//   axis N VALUE   button N 0|1   hat N VALUE      its state from this frame on
//                                      (VALUE -32768..32767; a hat is SDL's mask 0..15)
//   close                              the window is asked to close before this frame
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A script that cannot be read or has a malformed line; the message names the file and line.
class EScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TScriptVerb {
    Hold,
    Release,
    Char,
    FunctionKey,
    MouseDown,
    MouseMove,
    MouseRelativeMove,
    MouseUp,
    Wheel,
    Time,
    Joystick,
    Axis,
    Button,
    Hat,
    Unplug,
    Close
};

struct TScriptCommand {
    int Frame = 1;
    TScriptVerb Verb = TScriptVerb::Char;
    std::vector<int> Keys;               // hold, release: virtual-key codes
    char Character = 0;                  // char (8-bit code page)
    int VirtualKey = 0;                  // fkey
    bool Repeat = false;                 // fkey: an auto-repeat
    bool RightButton = false;            // mousedown, mouseup
    int X = 0, Y = 0;                    // mouse verbs: client pixels; mouserel: the move's pixels
    int WheelDelta = 0;                  // wheel
    float ElapsedMs = 0;                 // time: the physics time the frame owes, ms
    float ControlDt = 0;                 // time: the control time, hundredths of a second
    std::string JoystickName;            // joystick
    int Axes = 0, Buttons = 0, Hats = 0; // joystick
    int Index = 0, Value = 0;            // axis, button, hat
    int Line = 0;                        // where it came from

    bool operator==(const TScriptCommand& other) const = default;
};

// The commands ordered by frame (commands of one frame keep the file's order).
std::vector<TScriptCommand> ParseScript(const std::string& text, const std::string& fileName);

// Throws EScriptError (also when the file cannot be read).
std::vector<TScriptCommand> ReadScriptFile(const std::filesystem::path& path);

// The command as one line of a script (without the line break), which ParseScript reads back
// to the same command (floats are written with enough digits to come back bit for bit).
std::string FormatScriptCommand(const TScriptCommand& command);
