// What a run was asked to do beyond the user's own input: end after a number of frames, give
// every frame a fixed time, feed timed input from a script, keep a picture of the last frame
// and write the run's figures at the end. Frames are counted over the whole run: the
// settings dialog's frames first, then the main window's.
#pragma once

#include "app/CommandLine.h"
#include "app/RunStats.h"
#include "app/Script.h"
#include "platform/Events.h"
#include "platform/Keyboard.h"
#include "platform/Screenshot.h"

#include <chrono>
#include <memory>
#include <optional>

// The moment the process started (as near as the program can tell), for the load time.
std::chrono::steady_clock::time_point ProcessStartTime();

// Milliseconds from a steady-clock moment to now.
double MillisecondsSince(std::chrono::steady_clock::time_point start);

// A frame's times as the script gives them, in place of what the clock would have given.
struct TScriptFrameTimes {
    float ElapsedMs = 0; // the physics time the frame owes
    float ControlDt = 0; // the control time, hundredths of a second
};

class TScriptedJoystick;

class TScriptedRun {
public:
    // Reads the script file; throws EScriptError before anything runs. A script switches the
    // screen cursor to the scripted one. A joystick the script declares is a virtual one,
    // plugged in and pulled out at its frames.
    explicit TScriptedRun(const TCommandLine& line);
    ~TScriptedRun();
    TScriptedRun(const TScriptedRun&) = delete;
    TScriptedRun& operator=(const TScriptedRun&) = delete;

    int FramesShown() const { return Stats.Frames; }
    // True once the frame count of --frames has been drawn.
    bool FrameLimitReached() const { return Line_.Frames && Stats.Frames >= *Line_.Frames; }
    bool HasFrameLimit() const { return Line_.Frames.has_value(); }
    // --frame-ms: the physics time and control time every frame gets instead of the clock's.
    std::optional<float> FixedFrameMs() const { return Line_.FrameMs; }
    // The times the script gives the frame about to be drawn (a recording's), if any; they
    // come before --frame-ms and the clock.
    std::optional<TScriptFrameTimes> ScriptedFrameTimes() const { return FrameTimes_; }

    // Hands the script's commands for the next frame to a window's handlers, as events
    // arriving between frames, and sets the scripted joystick's state and the frame's times.
    // Mouse positions are client pixels; the scripted screen cursor is put at the client origin
    // plus the position.
    void ApplyBeforeNextFrame(const TFormEvents& window, int clientLeft, int clientTop);
    // Adds the keys the script holds to the key table.
    void AddHeldKeys(TKeyTable& keyDown) const;

    // --screenshot: read every picture from the back buffer before it is shown, so that the
    // last one can be saved at the end.
    bool KeepsPictures() const { return !Line_.ScreenshotFile.empty(); }
    void KeepPicture(TScreenshot picture) { LastPicture_ = std::move(picture); }

    // --stats: the figures are kept (frame and step times as bounded summaries) and include
    // a sample of the followed tank for every frame.
    bool KeepsStats() const { return !Line_.StatsFile.empty(); }
    bool RecordsTankTrace() const { return KeepsStats(); }

    // Book-keeping of a picture shown: frameMs is the real time of its loop iteration.
    void FrameShown(double frameMs, bool mainWindow);
    // Right after a picture of the main window was swapped to the screen: the first one ends
    // the load time.
    void MainPictureShown() {
        if (!Stats.LoadMs)
            Stats.LoadMs = MarkLoadStep("first frame");
    }
    // Ends a step of loading: records the time since the previous step ended (the first step,
    // since process start), without the time spent in the dialog. Returns the milliseconds
    // since process start, without the dialog's.
    double MarkLoadStep(const std::string& step);
    // Time spent in the settings dialog, which does not count as loading.
    void AddDialogTime(double ms) { DialogMs_ += ms; }

    // Writes the screenshot and the figures that were asked for. Problems are reported on
    // stderr; returns false when something could not be written.
    bool Finish();

    TRunStats Stats;

private:
    TCommandLine Line_;
    std::vector<TScriptCommand> Commands_;
    std::size_t NextCommand_ = 0;
    std::unique_ptr<TScriptedJoystick> Joystick_;
    std::optional<TScriptFrameTimes> FrameTimes_;
    TKeyTable HeldKeys_{};
    TShiftState HeldButtons_ = 0;
    std::optional<TScreenshot> LastPicture_;
    double DialogMs_ = 0;
    double LoadStepsMs_ = 0; // the load time the recorded steps account for
};
