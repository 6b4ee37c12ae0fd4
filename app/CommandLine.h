// The command line: the program's two switches and the options for scripted runs.
//   -settings       as the first argument: the settings dialog comes first (exact spelling)
//   -fullscreen     anywhere: borderless at desktop size for this run (exact spelling)
//   --frames N, --frame-ms MS, --script FILE, --record FILE, --screenshot FILE.png,
//   --stats FILE.json, --no-vsync, --help
// The two switches spelt otherwise ("-Settings") or placed elsewhere are accepted and do
// nothing. Other arguments that do not begin with "--" (a launcher's file names or its own
// switches) are ignored with a warning; an unknown "--" option or a bad value is a usage error.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A bad command line; the message says which argument and why.
class ECommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCommandLine {
    std::vector<std::string> Arguments; // all of them, the program path first
    bool SettingsFirst = false;         // the first argument is exactly "-settings"
    bool FullScreen = false;            // some argument is exactly "-fullscreen"
    bool Help = false;
    bool NoVsync = false;
    std::optional<int> Frames;    // end after this many frames (0 or more)
    std::optional<float> FrameMs; // every frame owes the physics this many milliseconds
    std::string ScriptFile;
    std::string RecordFile; // the run's input is recorded there as a script
    std::string ScreenshotFile;
    std::string StatsFile;
    std::vector<std::string> Ignored; // arguments passed over, for a warning each
};

// Options take their value as the next argument or after '=' (--frames=5). Throws ECommandLineError.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The short usage text for errors and the full one for --help.
std::string UsageText();
std::string HelpText();
