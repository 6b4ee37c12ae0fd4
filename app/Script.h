// Timed input for scripted runs, read from a text file: one command per line,
// "<frame> <verb> <arguments>", '#' starts a comment. Frames count from 1 over the whole
// run; a command acts before its frame is drawn, in the order of the file.
//   hold KEY...  release KEY...        KEY: PageUp PageDown Insert Delete Home End Space, or 0..255
//   char C                             one character, or a code of two or more digits (char 27)
//   fkey F5|F12
//   mousedown left|right X Y   mousemove X Y   mouseup left|right X Y    (client pixels)
//   wheel DELTA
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

enum class TScriptVerb { Hold, Release, Char, FunctionKey, MouseDown, MouseMove, MouseUp, Wheel };

struct TScriptCommand {
    int Frame = 1;
    TScriptVerb Verb = TScriptVerb::Char;
    std::vector<int> Keys;    // hold, release: virtual-key codes
    char Character = 0;       // char (8-bit code page)
    int VirtualKey = 0;       // fkey
    bool RightButton = false; // mousedown, mouseup
    int X = 0, Y = 0;         // mouse verbs
    int WheelDelta = 0;       // wheel
    int Line = 0;             // where it came from
};

// The commands ordered by frame (commands of one frame keep the file's order).
std::vector<TScriptCommand> ParseScript(const std::string& text, const std::string& fileName);

// Throws EScriptError (also when the file cannot be read).
std::vector<TScriptCommand> ReadScriptFile(const std::filesystem::path& path);
