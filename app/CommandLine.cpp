// Command-line parsing.
#include "app/CommandLine.h"

#include "app/DataFolders.h"
#include "app/PhysicsClock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Compares a string with a NUL-terminated spelling character by character, each lowered through
// std::tolower after a cast to unsigned char so bytes above 127 never reach it as negative values;
// "-FullScreen" therefore matches "-fullscreen".
bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // The loop stops at whichever side ends first, so equality needs both to end together:
    // "-setting" against "-settings" fails here because the spelling still has an 's' left.
    return i == a.size() && b[i] == '\0';
}

// Accepts a decimal count from 0 to 1000000000 and throws ECommandLineError quoting the text
// otherwise.
int ParseFrames(const std::string& text) {
    // strtol reports overflow only through errno, so errno is cleared first; a value left over
    // from an earlier call would reject good input.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text leaves end pointing at the terminating NUL, so it needs its own test; *end
    // catches trailing text such as "5x" or "5.0"; the upper bound keeps the cast to int in range.
    // "12" gives 12, "-3" fails the sign test, and " 7" passes because strtol skips leading
    // spaces.
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 1000000000)
        throw ECommandLineError("--frames needs a whole number of frames (0 or more), not '" + text + "'");
    return static_cast<int>(value);
}

// Accepts a finite millisecond count above 0 and at most MaxFrameDebtMs: "16.5" gives 16.5, while
// "0", "nan", "inf" and "1e40" (errno set to ERANGE) all throw.
float ParseFrameMs(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // No frame owes more than MaxFrameDebtMs, so a longer fixed time could not be paid whole.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0.0f ||
        value > MaxFrameDebtMs)
        throw ECommandLineError("--frame-ms needs milliseconds above 0 (at most " +
                                std::to_string(static_cast<int>(MaxFrameDebtMs)) + "), not '" + text + "'");
    return value;
}

} // namespace

// Options are read from index 1 in a fixed order: the exact switches, their other spellings, the
// value-less flags, then a "--name=value" split and the known-option dispatch. The first match
// wins, and each later test relies on the earlier ones having let the argument through.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    line.Arguments = arguments;
    // Every argument counts for "-fullscreen", the program path too.
    line.FullScreen = !arguments.empty() && arguments[0] == "-fullscreen";
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (argument == "-settings") {
            // Only position 1 can set SettingsFirst, and the OR keeps it once set; "vorkatt
            // -fullscreen -settings" leaves it false, the later "-settings" simply being skipped.
            line.SettingsFirst = line.SettingsFirst || i == 1;
            continue;
        }
        if (argument == "-fullscreen") {
            line.FullScreen = true;
            continue;
        }
        // Exact spellings were taken above, so only other case spellings get here and are
        // swallowed without a warning.
        if (EqualsIgnoringCase(argument, "-settings") || EqualsIgnoringCase(argument, "-fullscreen"))
            continue; // another spelling: accepted and ignored
        // Help is only noted and parsing goes on, so a bad option after "--help" still throws
        // before RunVorkatt prints the help text.
        if (argument == "--help" || argument == "-h") {
            line.Help = true;
            continue;
        }
        if (argument == "--no-vsync") {
            line.NoVsync = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Only "--" arguments are split, at their first '=': "--frames=5" becomes "--frames" and
        // "5", "--script=a=b" keeps "a=b" as the value, and "--frames=" gives an empty value that
        // ParseFrames rejects.
        if (const std::size_t equals = argument.find('=');
            argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        // The value-less flags are absent from this list, so "--no-vsync=1", cut to "--no-vsync",
        // ends in the unknown-option error below.
        const bool known = argument == "--frames" || argument == "--frame-ms" || argument == "--script" ||
                           argument == "--record" || argument == "--screenshot" || argument == "--stats";
        if (!known && argument.rfind("--", 0) != 0) {
            // Desktop launchers add arguments of their own, and a desktop user never sees a
            // usage error on stderr: the program starts without them.
            line.Ignored.push_back(arguments[i]);
            continue;
        }
        // The message names the option cut at '=', so "--colour=red" is reported as '--colour'.
        if (!known)
            throw ECommandLineError("unknown option '" + argument + "'");
        // The next argument is taken whatever it looks like, so "--script --stats" uses "--stats"
        // as the script's name; ++i keeps the loop from reading it again.
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                throw ECommandLineError(argument + " needs a value");
            value = arguments[++i];
        }
        // The two numeric options are parsed and range-checked; the file options reject only an
        // empty value, as from "--record=". A repeated option overwrites its earlier value.
        if (argument == "--frames")
            line.Frames = ParseFrames(value);
        else if (argument == "--frame-ms")
            line.FrameMs = ParseFrameMs(value);
        else if (value.empty())
            throw ECommandLineError(argument + " needs a file name");
        else if (argument == "--script")
            line.ScriptFile = value;
        else if (argument == "--record")
            line.RecordFile = value;
        else if (argument == "--screenshot")
            line.ScreenshotFile = value;
        else
            line.StatsFile = value;
    }
    return line;
}

// Ends with a newline because RunVorkatt prints it straight after the error line.
std::string UsageText() {
    return "usage: vorkatt [-settings] [-fullscreen] [--frames N] [--frame-ms MS] [--script FILE]\n"
           "               [--record FILE] [--screenshot FILE.png] [--stats FILE.json] [--no-vsync] "
           "[--help]\n";
}

// The option list here is written out by hand and is not derived from ParseCommandLine, so an
// option added to the parser needs its own line in this text.
std::string HelpText() {
    return UsageText() +
           "\n"
           "Vorkatt, a tracked-tank physics demo. It reads vorkatt.dat and settings.dat and writes\n"
           "only settings.dat (and the screenshots you ask for); where, see Files below.\n"
           "\n"
           "  -settings           as the first argument: open the settings dialog first\n"
           "                      (it also opens when settings.dat does not exist)\n"
           "  -fullscreen         borderless at desktop size for this run (not saved)\n"
           "  --frames N          end after N frames as if the window were closed (exit status 0);\n"
           "                      a settings dialog still open then is closed without saving.\n"
           "                      Frames are counted over the whole run, dialog first\n"
           "  --frame-ms MS       every frame owes the physics exactly MS milliseconds (at most\n"
           "                      250) and the controls get MS/10 hundredths of a second: a\n"
           "                      repeatable run\n"
           "  --script FILE       timed input, one '<frame> <verb> <arguments>' per line, '#' starts\n"
           "                      a comment; a line acts before frame <frame> (counted from 1) is drawn:\n"
           "                        hold KEY...  release KEY...   (PageUp PageDown Insert Delete Home\n"
           "                                                       End Space, or a virtual-key number)\n"
           "                        char C       a typed character; char 27 is Escape, a number of\n"
           "                                     two or more digits is a character code\n"
           "                        fkey F1..F12 [repeat]\n"
           "                        mousedown left|right X Y, mousemove X Y, mouseup left|right X Y\n"
           "                                     (client pixels; the cursor moves with them)\n"
           "                        mouserel DX DY  a move of DX, DY pixels while the orbit holds\n"
           "                                     the pointer (recordings)\n"
           "                        wheel DELTA  (120 per notch, positive away from you)\n"
           "                        time MS CONTROL  this frame's physics time (ms) and control time\n"
           "                                     (hundredths of a second) instead of the clock's,\n"
           "                                     at most 250 ms and 25 hundredths a frame\n"
           "                        joystick AXES BUTTONS HATS NAME  a virtual joystick plugged in\n"
           "                                     (%XX escapes in NAME for %, #, spaces); unplug\n"
           "                        axis N VALUE, button N 0|1, hat N MASK  its state from then on\n"
           "                        close        the window is asked to close\n"
           "  --record FILE       write everything that decides the run, frame by frame, as a script\n"
           "                      that --script replays exactly (F9 records during a run, to\n"
           "                      vorkatt-NNNN.script)\n"
           "  --screenshot FILE   save the last picture drawn as a PNG\n"
           "  --stats FILE        write figures of the run as JSON at the end (frames, load_ms,\n"
           "                      frame_ms, fps, physics steps, GL renderer, camera, tank,\n"
           "                      props, shells, shots)\n"
           "  --no-vsync          draw as fast as possible (vsync is on by default; runs with\n"
           "                      --frame-ms never wait for it)\n"
           "  --help              this text\n"
           "\n"
           "Keys: Page Up/Down left track, Insert/Delete right track, Home/End turret, Space brake,\n"
           "right mouse button drag orbits the camera, wheel zooms, left mouse button drags a body;\n"
           "p pause, d debug drawing, s shadows, r reset the tank, f or Enter fire (joystick button 4\n"
           "or a pad's right trigger), b drop a crate, Backspace clear the playground,\n"
           "F5 one physics step while paused,\n"
           "F12 screenshot (vorkatt-NNNN.png), F1 status panel, F9 record (vorkatt-NNNN.script),\n"
           "F11 or Alt+Enter fullscreen, Escape quits.\n"
           "\n" +
           DataFoldersHelp() +
           "\n"
           "Environment: VORKATT_HEADLESS=1 prints message boxes to stderr instead of waiting for a\n"
           "click; VORKATT_DEBUG=1 prints debug lines (loading steps, model textures) to stderr.\n"
           "\n"
           "Exit status: 0 normal end, 1 an error (settings file, window, loading), 2 a bad command line.\n";
}
