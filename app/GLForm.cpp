// The main window: creation, the message loop, loading's picture, the key and mouse commands.
// Its frame is Frame.cpp's; loading is Loading.cpp's.
#include "app/GLForm.h"

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/FrameMeter.h"
#include "app/Loading.h"
#include "app/PhysicsClock.h"
#include "app/Picking.h"
#include "app/ScriptRecorder.h"
#include "app/ScriptedRun.h"
#include "base/DebugOutput.h"
#include "platform/BitmapFont.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/HeapMemory.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "platform/Screenshot.h"
#include "render/glOverlay.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

// The one-shot timer's interval: the first tick comes after the window has been shown.
constexpr std::uint32_t GameLoopTimerIntervalMs = 10;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace

int MatchingJoystickIndex(const std::string& inputDevice) {
    const int count = JoystickCount();
    for (int i = 0; i < count; ++i)
        if (SameIgnoringAsciiCase(JoystickName(i), inputDevice))
            return i;
    return -1;
}

TGLForm::TGLForm(const TCommandLine& commandLine, const TSettings& settings, TScriptedRun& run,
                 const TDataFolders& folders)
    : Run_(run), Folders_(folders) {
    // "-fullscreen" holds for this run only; the settings file is not changed.
    const bool fullScreen = settings.FullScreen || commandLine.FullScreen;
    // The performance counter's frequency, read once.
    PerformanceFrequency_ = PerformanceFrequency();

    // The window with its double-buffered context, 24 depth and 8 stencil bits (the
    // shadow passes need the stencil), made current.
    TWindowOptions options;
    options.Title = MainWindowCaption();
    options.Width = 1024;
    options.Height = 768;
    options.FullScreen = fullScreen;
    options.Resizable = true;
    Window_ = std::make_unique<TPlatformWindow>(options);
    Run_.Stats.Windows.push_back("main");
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        Run_.Stats.GLRenderer = reinterpret_cast<const char*>(renderer);

    // Initial GL state. The light's position is given while the model-view matrix is the
    // identity, so it sits at the eye and moves with the camera.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat lightPosition[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat lightAmbient[] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat lightDiffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glEnable(GL_COLOR_MATERIAL);
    // The overlay's font.
    BuildFont(FindFontFile(DejaVuSans));
    glDisable(GL_TEXTURE_2D);

    // The program's state: the physics world, the texture registry and the package reader
    // (loading opens it). The light the shadow volumes are cast from and the camera's start
    // come with it.
    State_ = std::make_unique<TProgramState>(settings);
    State_->Settings.FullScreen = fullScreen;

    // Arm the one-shot timer; it fires once the message loop has shown the window.
    GameLoopTimerEnabled_ = true;
    // Frames wait for the display's retrace (no tearing, no frames nobody sees), except where
    // a run asks for speed: --no-vsync, and runs of fixed frame times, which are measured.
    if (commandLine.NoVsync || Run_.FixedFrameMs())
        Window_->SetSwapInterval(0);
    else
        Window_->EnableVsync();
    Meter_ = std::make_unique<TFrameMeter>();
    if (!commandLine.RecordFile.empty())
        StartRecording(commandLine.RecordFile);
}

TGLForm::~TGLForm() {
    StopRecording();
}

void TGLForm::BuildFont(const std::string& fontFile) {
    // DejaVu Sans at a 12-pixel cell height, as the overlay's text was laid out for.
    Font_ = BuildBitmapFont(fontFile, 12);
}

TFormEvents TGLForm::Handlers() {
    // An error raised by a handler is shown and the loop goes on, owing the physics nothing
    // for the time the message box was open.
    const auto guarded = [this](auto&& action) {
        try {
            action();
        } catch (const std::exception& error) {
            OweNothingWhile(State_->Clock.LastFrameTime, TimeGetTime,
                            [&] { ShowApplicationError(error.what()); });
        }
    };
    // Each event is recorded before it acts, as a script line for the frame it acts before.
    const auto command = [](TScriptVerb verb) {
        TScriptCommand made;
        made.Verb = verb;
        return made;
    };
    const auto mouse = [command](TScriptVerb verb, TMouseButton button, int x, int y) {
        TScriptCommand made = command(verb);
        made.RightButton = button == TMouseButton::Right;
        made.X = x;
        made.Y = y;
        return made;
    };
    TFormEvents events;
    events.KeyPress = [this, guarded, command](char key) {
        TScriptCommand typed = command(TScriptVerb::Char);
        typed.Character = key;
        Record(typed);
        guarded([&] { FormKeyPress(key); });
    };
    events.KeyDown = [this, guarded, command](int key, bool repeat, TShiftState modifiers) {
        // Alt+Enter is the other way to F11's fullscreen switch.
        if (key == VK_RETURN && (modifiers & ssAlt))
            key = VK_F11;
        // Only the function keys act on their own (the rest are read from the key table).
        if (key >= VK_F1 && key <= VK_F12 && key != VK_F9) {
            TScriptCommand pressed = command(TScriptVerb::FunctionKey);
            pressed.VirtualKey = key;
            pressed.Repeat = repeat;
            Record(pressed);
        }
        guarded([&] { FormKeyDown(key, repeat); });
    };
    events.MouseDown = [this, guarded, mouse](TMouseButton button, TShiftState shift, int x, int y) {
        if (button != TMouseButton::Middle) // the program does nothing with the middle button
            Record(mouse(TScriptVerb::MouseDown, button, x, y));
        guarded([&] { FormMouseDown(button, shift, x, y); });
    };
    events.MouseUp = [this, guarded, mouse](TMouseButton button, TShiftState shift, int x, int y) {
        if (button != TMouseButton::Middle)
            Record(mouse(TScriptVerb::MouseUp, button, x, y));
        guarded([&] { FormMouseUp(button, shift, x, y); });
    };
    events.MouseMove = [this, guarded, mouse](TShiftState shift, int x, int y) {
        Record(mouse(TScriptVerb::MouseMove, TMouseButton::Left, x, y));
        guarded([&] { FormMouseMove(shift, x, y); });
    };
    events.MouseRelativeMove = [this, guarded, command](TShiftState shift, int dx, int dy) {
        TScriptCommand moved = command(TScriptVerb::MouseRelativeMove);
        moved.X = dx;
        moved.Y = dy;
        Record(moved);
        guarded([&] { FormMouseRelativeMove(shift, dx, dy); });
    };
    events.MouseWheel = [this, guarded, command](TShiftState shift, int delta, int x, int y) {
        TScriptCommand wheel = command(TScriptVerb::Wheel);
        wheel.WheelDelta = delta;
        Record(wheel);
        guarded([&] { FormMouseWheel(shift, delta, x, y); });
    };
    events.Close = [this, command] {
        Record(command(TScriptVerb::Close));
        FormClose();
    };
    events.JoysticksChanged = [this] { JoysticksChanged(); };
    return events;
}

bool TGLForm::Run() {
    const TFormEvents events = Handlers();
    const std::uint32_t armedAt = TimeGetTime();
    while (!State_->QuitRequested) {
        ProcessPendingEvents(events);
        if (State_->QuitRequested)
            break;
        if (GameLoopTimerEnabled_) {
            if (TimeGetTime() - armedAt >= GameLoopTimerIntervalMs)
                GameLoopTimerTimer();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Loading or a frame failed: the window stays open showing what was last drawn until
        // it is closed, except in a run with --frames, which must not wait for a person.
        if (Failed_ && Run_.HasFrameLimit())
            break;
        WaitAndProcessEvents(events);
    }
    return !Failed_;
}

void TGLForm::FormClose() {
    State_->QuitRequested = true;
}

void TGLForm::GameLoopTimerTimer() {
    // The timer never fires again, so a failed step is not retried.
    GameLoopTimerEnabled_ = false;
    try {
        TLoadingSteps steps;
        steps.MarkStep = [this](const char* step) { Run_.MarkLoadStep(step); };
        steps.ShowLoadingPicture = [this] { DrawLoadingScreen(); };
        LoadWorld(*State_, Folders_.PackageFile, JoystickLibrary_, OpenJoystick_, steps);
        RecordJoystick();
        RunFrameLoop();
    } catch (const std::exception& error) {
        Failed_ = true;
        ShowApplicationError(error.what());
    }
}

void TGLForm::DrawLoadingScreen() {
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    int width = 0, height = 0;
    Window_->ClientSize(width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glOrtho(0.0, 1.0, 1.0, 0.0, -1.0, 1.0); // x 0..1 left to right, y 0..1 top to bottom
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    State_->TextureManager->DrawTexture("loading", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    ShowPicture(false);
}

void TGLForm::RunFrameLoop() {
    // One frame, then all pending events, until a close request handled there.
    const TFormEvents events = Handlers();
    int clientLeft = 0, clientTop = 0;
    while (true) {
        // Minimised or hidden: nothing is drawn and no physics time is owed; the loop sleeps in
        // the event wait until the window can be seen again. Runs that must not wait for a
        // person (a frame limit, fixed frame times) go on drawing.
        if (Window_->Invisible() && !Run_.HasFrameLimit() && !Run_.FixedFrameMs()) {
            WaitAndProcessEvents(events);
            State_->Clock.LastFrameTime = TimeGetTime();
            if (State_->QuitRequested)
                break;
            continue;
        }
        if (Run_.FrameLimitReached()) {
            TScriptCommand close;
            close.Verb = TScriptVerb::Close;
            Record(close); // a replay ends where this run ended, with or without --frames
            FormClose();   // as if the window were closed
        } else {
            Window_->ClientOrigin(clientLeft, clientTop);
            Run_.ApplyBeforeNextFrame(events, clientLeft, clientTop);
        }
        if (State_->QuitRequested)
            break;
        const std::uint64_t started = PerformanceCounter();
        RenderFrame();
        BetweenFrames_ = true;
        ProcessPendingEvents(events);
        BetweenFrames_ = false;
        const double frameMs =
            static_cast<double>(PerformanceCounter() - started) * 1000.0 / PerformanceFrequency_;
        Run_.FrameShown(frameMs, true);
        Meter_->Add({TimeGetTime(), frameMs, FrameSteps_, FrameStepsMs_});
        FrameSteps_ = 0;
        FrameStepsMs_ = 0;
        // Every 10 s the heap gives back what the GL driver's frames no longer use, so that a
        // long session's resident memory follows the views of the last seconds. Once per 10 s
        // the call and the pages the next frame takes again cost a few milliseconds.
        constexpr std::uint64_t HeapReturnSeconds = 10;
        if (PerformanceCounter() - HeapReturnedAt_ >= HeapReturnSeconds * PerformanceFrequency_) {
            ReturnFreeHeapMemory();
            HeapReturnedAt_ = PerformanceCounter();
        }
    }
}

void TGLForm::RenderOverlay() {
    // The gauges show the first tank (loading always makes one; without it they stand at 0).
    TOverlayGauges gauges;
    if (!State_->Tanks.empty() && State_->Tanks[0] != nullptr) {
        const TTrackedTank& tank = *State_->Tanks[0];
        gauges.Left = {tank.LeftTrack->Speed, tank.LeftTrack->MeasuredSpeed};
        gauges.Right = {tank.RightTrack->Speed, tank.RightTrack->MeasuredSpeed};
        gauges.MaxTrackSpeed = tank.Settings().MaxTrackSpeed;
    }
    TOverlayStatus status;
    status.Paused = State_->Toggles.PhysicsPaused;
    if (!Notice_.empty() && static_cast<std::int32_t>(NoticeUntil_ - TimeGetTime()) > 0)
        status.Notice = Notice_;
    if (StatusPanel_) {
        const TVsync vsync = Window_->Vsync();
        status.Panel = StatusPanelLines(Meter_->Figures(), Run_.Stats.TerrainTriangles.value_or(0),
                                        vsync == TVsync::Adaptive ? "adaptive"
                                        : vsync == TVsync::On     ? "on"
                                                                  : "off",
                                        Recorder_ != nullptr);
    }
    DrawOverlay(Font_, gauges, status, *State_->TextureManager, &PassTimer_);
}

void TGLForm::ShowNotice(const std::string& text) {
    Notice_ = text;
    NoticeUntil_ = TimeGetTime() + NoticeMs;
}

void TGLForm::DrawText(int x, int y, const std::string& text) {
    DrawOverlayText(Font_, x, y, text);
}

void TGLForm::ShowPicture(bool frame) {
    int width = 0, height = 0;
    Window_->ClientSize(width, height);
    if (ScreenshotRequested_ || Run_.KeepsPictures()) {
        TScreenshot picture = ReadBackBuffer(width, height);
        if (ScreenshotRequested_) {
            ScreenshotRequested_ = false;
            try {
                std::filesystem::create_directories(Folders_.PicturesFolder);
                const std::filesystem::path path = NextScreenshotPath(Folders_.PicturesFolder);
                WritePngFile(path, picture);
                DebugOutput("screenshot: " + path.string());
                ShowNotice("saved " + path.filename().string());
            } catch (const std::exception& error) {
                OweNothingWhile(State_->Clock.LastFrameTime, TimeGetTime,
                                [&] { ShowApplicationError(error.what()); });
            }
        }
        if (Run_.KeepsPictures())
            Run_.KeepPicture(std::move(picture));
    }
    Window_->SwapBuffers();
    if (frame)
        Run_.MainPictureShown();
}

void TGLForm::FormKeyPress(char key) {
    // By exact character: capitals and every other character do nothing.
    switch (key) {
    case VK_ESCAPE:
        FormClose();
        break;
    case 'd':
        State_->Toggles.DebugDraw = !State_->Toggles.DebugDraw;
        break;
    case 'p':
        State_->Toggles.PhysicsPaused = !State_->Toggles.PhysicsPaused;
        break;
    case 'r':
        // Also while paused.
        if (!State_->Tanks.empty())
            State_->Tanks[0]->Reset();
        break;
    case 's':
        State_->Settings.Shadows = !State_->Settings.Shadows;
        break; // in memory only, never saved
    case 'b':
        // A crate from above the ground ahead of the followed tank (also while paused).
        if (State_->Playground && State_->FollowedTank >= 0 &&
            static_cast<std::size_t>(State_->FollowedTank) < State_->Tanks.size()) {
            TMatrix4f hull;
            NewtonBodyGetMatrix(State_->Tanks[static_cast<std::size_t>(State_->FollowedTank)]->HullBody,
                                hull.data());
            State_->Playground->DropCrate(hull, TerrainGround(*State_));
            ForgetRemovedPick();
        }
        break;
    case VK_BACK:
        // The playground as it began: dropped crates and shells gone, placed props back.
        if (State_->Playground) {
            State_->Playground->Reset();
            ForgetRemovedPick();
        }
        break;
    default:
        break;
    }
}

void TGLForm::FormKeyDown(int virtualKey, bool repeat) {
    if (virtualKey == VK_F9 && !repeat) {
        if (Recorder_) {
            StopRecording();
        } else {
            std::filesystem::create_directories(Folders_.PicturesFolder);
            StartRecording(NextNumberedPath(Folders_.PicturesFolder, ".script").string());
        }
    } else if (virtualKey == VK_F1 && !repeat) {
        StatusPanel_ = !StatusPanel_;
    } else if (virtualKey == VK_F11 && !repeat) {
        // Borderless fullscreen for this run (not saved); the projection follows the new size
        // at the next frame.
        Window_->SetFullScreen(!Window_->FullScreen());
    } else if (virtualKey == VK_F12 && !repeat)
        ScreenshotRequested_ = true;
    else if (virtualKey == VK_F5 && State_->Toggles.PhysicsPaused)
        StepWorld();
}

void TGLForm::FormMouseDown(TMouseButton button, TShiftState, int x, int y) {
    // The orbit holds the pointer where the platform lets it; elsewhere (and in scripted
    // runs) the cursor moves and wraps at the window's edges.
    if (button == TMouseButton::Right)
        HoldPointer();
    // Picking with the left button: a ray from the cursor through the last frame's matrices.
    PickingMouseDown(State_->Picking, State_->World.World, button, x, y);
}

void TGLForm::FormMouseMove(TShiftState shift, int x, int y) {
    CameraMouseMove(State_->Camera, shift, WindowFrame());
    PickingMouseMove(State_->Picking, x, y);
}

void TGLForm::FormMouseRelativeMove(TShiftState shift, int dx, int dy) {
    if (shift & ssRight)
        CameraOrbit(State_->Camera, dx, dy);
}

void TGLForm::FormMouseUp(TMouseButton button, TShiftState, int, int) {
    if (button == TMouseButton::Right)
        ReleasePointer();
    PickingMouseUp(State_->Picking, button);
}

void TGLForm::FormMouseWheel(TShiftState, int wheelDelta, int, int) {
    CameraMouseWheel(State_->Camera, wheelDelta);
}

TWindowFrame TGLForm::WindowFrame() const {
    TWindowFrame frame{};
    Window_->OuterPosition(frame.Left, frame.Top);
    Window_->ClientSize(frame.ClientWidth, frame.ClientHeight);
    return frame;
}

int TGLForm::FrameNumber() const {
    return Run_.FramesShown() + (BetweenFrames_ ? 2 : 1);
}

void TGLForm::StartRecording(const std::string& path) {
    Recorder_ = std::make_unique<TScriptRecorder>(path);
    CheckRecording();
    if (!Recorder_)
        return;
    std::fprintf(stderr, "vorkatt: recording to %s\n", path.c_str());
    ShowNotice("recording " + Recorder_->Path().filename().string());
    RecordJoystick();
}

void TGLForm::RecordJoystick() {
    TJoystick* joystick = OpenJoystick_.Get();
    if (Recorder_ && joystick != nullptr)
        Recorder_->Joystick(FrameNumber(), State_->Settings.InputDevice, JoystickNumAxes(joystick),
                            JoystickNumButtons(joystick), JoystickNumHats(joystick));
}

void TGLForm::StopRecording() {
    if (!Recorder_)
        return;
    const std::string path = Recorder_->Path().string();
    if (Recorder_->Finish()) {
        std::fprintf(stderr, "vorkatt: recorded %s\n", path.c_str());
        ShowNotice("saved " + Recorder_->Path().filename().string());
    }
    CheckRecording();
    Recorder_.reset();
}

void TGLForm::Record(const TScriptCommand& command) {
    if (!Recorder_)
        return;
    Recorder_->Event(FrameNumber(), command);
    CheckRecording();
}

// A recording that cannot be written costs the user one message, not the run.
void TGLForm::CheckRecording() {
    if (!Recorder_ || Recorder_->Good())
        return;
    const std::string error = Recorder_->Error();
    Recorder_.reset();
    OweNothingWhile(State_->Clock.LastFrameTime, TimeGetTime, [&] { ShowApplicationError(error); });
}

// A joystick plugged in is opened when its name is the settings' device; the open one,
// unplugged, is let go (the controls then read it as centred and released).
void TGLForm::JoysticksChanged() {
    if (!JoystickLibrary_.Started())
        return;
    if (OpenJoystick_.Get() != nullptr && !JoystickAttached(OpenJoystick_.Get())) {
        if (Recorder_)
            Recorder_->Unplugged(FrameNumber());
        OpenJoystick_.Close();
        State_->ToggleButtons = {};
    }
    if (OpenJoystick_.Get() == nullptr && State_->Settings.InputDevice != KeyboardDeviceName) {
        const int index = MatchingJoystickIndex(State_->Settings.InputDevice);
        if (index >= 0) {
            OpenJoystick_.Open(index);
            RecordJoystick();
        }
    }
}
