// The main window, TGLForm: one OpenGL surface of 1024 x 768 client pixels (or borderless at
// desktop size). Creating it makes the context, sets the initial GL state and light, builds
// the bitmap font and then the program's state (TProgramState); its one-shot timer runs the
// loading sequence (Loading.h) and then the frame loop until the window is closed. Its members
// give the shutdown order: the state first (octree, tanks, textures, package, physics world),
// then the context, then the joystick and the joystick library. Window events reach it only
// between frames.
//
// A frame (Frame.cpp) runs these phases in this order: UpdateShadowVolumes, AdvanceClock,
// DrawFrame, Present, StepPhysics, SampleInput, ApplyControls, RecordStats.
#pragma once

#include "app/Camera.h"
#include "app/DataFolders.h"
#include "app/ProgramState.h"
#include "input/ControlInput.h"
#include "platform/BitmapFont.h"
#include "platform/Events.h"
#include "platform/Joystick.h"
#include "platform/Window.h"
#include "render/glPassTimer.h"

#include <cstdint>
#include <memory>
#include <string>

struct TCommandLine;
class TScriptedRun;
class TScriptRecorder;
struct TScriptCommand;
class TFrameMeter;

class TGLForm {
public:
    // FormCreate. Throws EWindowError or EFontError when the window, a context with the
    // depth and stencil bits the renderer needs, or the font cannot be made.
    TGLForm(const TCommandLine& commandLine, const TSettings& settings, TScriptedRun& run,
            const TDataFolders& folders);
    // FormDestroy: a recording is finished, then the members go in reverse order.
    ~TGLForm();
    TGLForm(const TGLForm&) = delete;
    TGLForm& operator=(const TGLForm&) = delete;

    // The application's message loop for this window: shows it, lets the one-shot timer start
    // loading and the frame loop, and returns once the window has closed. False when loading
    // or a frame failed (the error was shown); a run with --frames then ends at once.
    bool Run();

    // Window events.
    void FormClose();
    void FormKeyPress(char key);
    void FormKeyDown(int virtualKey, bool repeat); // function keys: F1, F5, F9, F11 and F12
    void JoysticksChanged();
    void FormMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TShiftState shift, int x, int y);
    void FormMouseRelativeMove(TShiftState shift, int dx, int dy); // while the pointer is held
    void FormMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseWheel(TShiftState shift, int wheelDelta, int screenX, int screenY);

    // The timer's one tick: the loading sequence, then the frame loop until QuitRequested.
    void GameLoopTimerTimer();
    // One frame: its phases in order (see the top of this file).
    void RenderFrame();
    // The 2D overlay over the picture (texts, the first tank's track gauges, the logo). The
    // caller has pushed both matrices and pops them afterwards.
    void RenderOverlay();
    // One line of 8-bit text in the overlay's font, its first glyph's origin at (x, y) of the
    // current projection.
    void DrawText(int x, int y, const std::string& text);

    // The program's state, for the run's final figures.
    const TProgramState& State() const { return *State_; }

    // The last frame's own work time in hundredths of a second, as handed to the controls.
    float ControlDt = 0.0f;

private:
    void BuildFont(const std::string& fontFile);
    void DrawLoadingScreen();
    void RunFrameLoop();

    // The frame's phases (Frame.cpp).
    void UpdateShadowVolumes();
    // Adds the time since the previous frame to the physics clock (nothing while paused) and
    // returns the fixed frame time of a scripted run, if it has one.
    std::optional<float> AdvanceClock();
    // Projection, sky, camera, scene, debug lines and overlay into the back buffer.
    void DrawFrame();
    void Present();
    // Pays the physics clock in fixed steps; the contact markers start afresh.
    void StepPhysics();
    // The key table, once per frame.
    void SampleInput();
    // This frame's control commands to the followed tank, the camera and the switches.
    void ApplyControls();
    // The followed tank's figures for --stats: its state now and one sample of the trace.
    void RecordStats();

    // One fixed physics step (the frame's and F5's).
    void StepWorld();
    // Lets go of a held body that the playground took out of the world.
    void ForgetRemovedPick();
    // Swaps the picture drawn to the screen, reading it back first when a screenshot wants
    // it. frame: a frame of the loop (not the loading picture).
    void ShowPicture(bool frame);
    TFormEvents Handlers();
    TWindowFrame WindowFrame() const;
    // Recording (--record, F9): starting writes the open joystick first; a recording that
    // cannot be written says so once and stops, and the run goes on.
    void StartRecording(const std::string& path);
    void StopRecording();
    void Record(const TScriptCommand& command); // an event, acting before the next frame
    void RecordJoystick();
    void CheckRecording();
    // The frame being drawn (or the next, between frames), counted over the whole run.
    int FrameNumber() const;
    // A line under "PAUSED" for NoticeMs: a file just saved.
    void ShowNotice(const std::string& text);

    TScriptedRun& Run_;
    TDataFolders Folders_; // the package read, the folder screenshots go to
    std::uint64_t PerformanceFrequency_ = 0;
    std::uint64_t HeapReturnedAt_ = 0; // performance counter when the heap last gave back memory
    bool GameLoopTimerEnabled_ = false;
    bool Failed_ = false;                       // loading or a frame raised an error
    bool ScreenshotRequested_ = false;          // F12: save the next picture drawn
    bool StatusPanel_ = false;                  // F1
    TJoystickState Joystick_;                   // the joystick as this frame read it
    TPassTimer PassTimer_{PassTimesAskedFor()}; // VORKATT_PASS_TIMES=1: each pass timed
    // Events between frames act before the frame after the one just drawn.
    bool BetweenFrames_ = false;
    float FrameElapsedMs_ = 0; // what the clock (or a recording) gave this frame, ms
    int FrameSteps_ = 0;       // this frame's physics steps so far
    double FrameStepsMs_ = 0;  // and their time
    std::string Notice_;
    std::uint32_t NoticeUntil_ = 0; // the clock's ms
    static constexpr std::uint32_t NoticeMs = 2000;
    std::unique_ptr<TFrameMeter> Meter_;
    std::unique_ptr<TScriptRecorder> Recorder_; // while recording
    // Declared first, so they go last: the joystick is closed after the context, and the
    // library after the joystick.
    TJoystickLibrary JoystickLibrary_;
    TOpenJoystick OpenJoystick_;              // the joystick named in the settings, opened by loading
    std::unique_ptr<TPlatformWindow> Window_; // the device and rendering contexts
    TBitmapFont Font_;                        // the overlay's; its texture goes before the context
    // Made once the context is current and freed while it still is.
    std::unique_ptr<TProgramState> State_;
};

// The joystick to open for a device name: the first attached one whose name equals it with
// ASCII capitals turned to lower case on both sides; -1 for none. The joystick library must
// be running.
int MatchingJoystickIndex(const std::string& inputDevice);
