// The main window: creation, loading, the frame loop, the key commands and shutdown.
#include "app/GLForm.h"

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/FrameMeter.h"
#include "app/Picking.h"
#include "app/ScriptRecorder.h"
#include "app/ScriptedRun.h"
#include "app/ShellState.h"
#include "assets/VirtualFileSystem.h"
#include "assets/glBinaryModel.h"
#include "assets/glTextureManager.h"
#include "base/DebugOutput.h"
#include "input/ControlInput.h"
#include "input/Settings.h"
#include "physics/Terrain.h"
#include "physics/TrackDrive.h"
#include "physics/TrackedTank.h"
#include "platform/BitmapFont.h"
#include "platform/Clock.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "platform/Platform.h"
#include "platform/Screenshot.h"
#include "platform/physics/Newton.h"
#include "render/glDebugDraw.h"
#include "render/glFrustum.h"
#include "render/glOctree.h"
#include "render/glOverlay.h"
#include "render/glScene.h"
#include "render/glShadowVolumes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// The one-shot timer's interval: the first tick comes after the window has been shown.
constexpr std::uint32_t GameLoopTimerIntervalMs = 10;

// The physics world's fixed step in seconds.
constexpr float PhysicsStepSeconds = PhysicsStepMs / 1000.0f;

// Bodies whose box leaves this box are frozen.
constexpr float WorldMin[3] = {-5000.0f, -5000.0f, -5000.0f};
constexpr float WorldMax[3] = {5000.0f, 5000.0f, 5000.0f};

// The tank's model, a package entry, and where it is put (it starts raised above this point
// and falls onto the ground).
constexpr const char* TankModelFileName = "heavy_mbt.3df";
constexpr TVector3f TankStartPosition = {-150.0f, 0.0f, -100.0f};
// The terrain's heightmap, a package entry.
constexpr const char* HeightmapFileName = "hm256.bmp";
// The terrain octree's depth limit: cubes of a 256 x 256 heightmap reach the 512-triangle
// limit well before it.
constexpr std::uint32_t TerrainOctreeMaxDepth = 8;
// The textures loading reads after the loading picture, in this order.
constexpr const char* WorldTextures[] = {"newtonlogo", "tankterrain",           "skysphere", "concrete",
                                         "detail",     "unit_tank_heavy_skin0", "track"};

// Projection: vertical field of view in degrees and the depth range in world units.
constexpr double FieldOfViewDegrees = 60.0, NearPlane = 1.0, FarPlane = 4096.0;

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

TGLForm::TGLForm(const TCommandLine& commandLine, TScriptedRun& run, const TDataFolders& folders)
    : Run_(run), Folders_(folders) {
    QuitRequested = false;
    // The light the shadow volumes are cast from.
    ShadowLight = TVector4f{0.0f, 25.0f, 0.0f, 0.0f};
    // "-fullscreen" holds for this run only; the settings file is not changed.
    if (commandLine.FullScreen)
        Settings.FullScreen = true;
    // The performance counter's frequency, read once.
    PerformanceFrequency_ = PerformanceFrequency();
    // The camera's start.
    CameraRotation = TVector3f{45.0f, 45.0f, 0.0f};

    // The window with its double-buffered context, 24 depth and 8 stencil bits (the
    // shadow passes need the stencil), made current.
    TWindowOptions options;
    options.Title = MainWindowCaption();
    options.Width = 1024;
    options.Height = 768;
    options.FullScreen = Settings.FullScreen;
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

    // The physics world; no step it is given is longer than 1/60 s (ours are 12 ms).
    PhysicsWorld = NewtonCreate(nullptr, nullptr);
    NewtonSetMinimumFrameRate(PhysicsWorld, 60.0f);
    // The texture registry, which models register their textures with too.
    TextureManager = new TTextureManager();
    ModelTextureManager = TextureManager;
    // Model textures that are not registered yet are looked for beside the program.
    ModelTexturePath = ProgramFolder();
    // The package reader; loading opens it.
    PackageFS = new TVirtualFileSystem();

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
    // The octree (its display lists stay with the context).
    delete TerrainOctree;
    TerrainOctree = nullptr;
    // The tanks' drawings (lists and shadow volumes), then the tanks (tracks, hinges and
    // model); their bodies stay with the world.
    TankDrawings_.clear();
    Tanks.clear();

    // The texture manager (its textures go while the context is still current), then
    // the package reader.
    ModelTextureManager = nullptr;
    delete TextureManager;
    TextureManager = nullptr;
    delete PackageFS;
    PackageFS = nullptr;

    // The physics world, with every body, collision and joint still in it (the joints'
    // destructor callbacks run).
    if (PhysicsWorld != nullptr) {
        NewtonDestroy(PhysicsWorld);
        PhysicsWorld = nullptr;
    }

    // Release the rendering and device contexts (the display lists go with them).
    Window_.reset();
    // The joystick, then the joystick library.
    if (OpenJoystick != nullptr) {
        JoystickClose(OpenJoystick);
        OpenJoystick = nullptr;
    }
    if (JoystickStarted_)
        JoystickQuit();
}

void TGLForm::BuildFont(const std::string& fontFile) {
    // DejaVu Sans at a 12-pixel cell height, as the overlay's text was laid out for.
    FontListBase = BuildBitmapFont(fontFile, 12);
}

TFormEvents TGLForm::Handlers() {
    // An error raised by a handler is shown and the loop goes on, owing the physics nothing
    // for the time the message box was open.
    const auto guarded = [](auto&& action) {
        try {
            action();
        } catch (const std::exception& error) {
            OweNothingWhile(LastFrameTime, TimeGetTime, [&] { ShowApplicationError(error.what()); });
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
    events.KeyDown = [this, guarded, command](int key, bool repeat) {
        // Alt+Enter is the other way to F11's fullscreen switch.
        if (key == VK_RETURN && AltKeyHeld())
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
    while (!QuitRequested) {
        ProcessPendingEvents(events);
        if (QuitRequested)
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
    QuitRequested = true;
}

void TGLForm::GameLoopTimerTimer() {
    // The timer never fires again, so a failed step is not retried.
    GameLoopTimerEnabled_ = false;
    try {
        LoadWorld();
        RunFrameLoop();
    } catch (const std::exception& error) {
        Failed_ = true;
        ShowApplicationError(error.what());
    }
}

void TGLForm::LoadWorld() {
    // The package (a missing one leaves only loose files), then the loading picture.
    Run_.MarkLoadStep("window");
    PackageFS->OpenPackage(Folders_.PackageFile);
    Run_.MarkLoadStep("package");
    PackageFS->LoadTexture("loading", *TextureManager, false);
    // The picture fills the client area and is on the screen before any other texture
    // is read. The projection stays orthographic and lighting off until the first frame.
    DrawLoadingScreen();
    DebugOutput("loading: loading picture shown");
    Run_.MarkLoadStep("loading picture");
    // The world's textures; one that is missing is simply not there.
    for (const char* name : WorldTextures)
        PackageFS->LoadTexture(name, *TextureManager, false);
    DebugOutput("loading: textures loaded");
    Run_.MarkLoadStep("textures");

    // The terrain's triangles and its static body, at the origin.
    BuildTerrain(HeightmapFileName, [this](const char* step) { Run_.MarkLoadStep(step); });
    const TMatrix4f identity = MatrixIdentity();
    NewtonBodySetMatrix(TerrainBody, identity.data());
    // The octree over the terrain's triangles, in the cube that encloses them.
    TerrainOctree = new TOctree();
    OctreeMaxDepth = TerrainOctreeMaxDepth;
    TerrainOctree->ComputeBounds(TerrainTriangles);
    TerrainOctree->Build(TerrainTriangles.data(), TerrainTriangles.size(), TerrainOctree->Center,
                         TerrainOctree->Width);
    Run_.MarkLoadStep("octree");
    // The sky sphere's list (its texture is loaded).
    BuildSkySphereList();
    Run_.MarkLoadStep("sky");

    // The world's box and the material groups (the tank's is made before the tank).
    NewtonSetWorldSize(PhysicsWorld, WorldMin, WorldMax);
    DefaultMaterialGroup = NewtonMaterialGetDefaultGroupID(PhysicsWorld);
    TankMaterialGroup = NewtonMaterialCreateGroupID(PhysicsWorld);

    // The tank.
    TankDrawings_.clear();
    Tanks.clear();
    Tanks.push_back(std::make_unique<TTrackedTank>(TankModelFileName, TankStartPosition));
    // The first tank's tracks weigh less than its hull, which keeps them on the ground; its
    // contacts are the debug view's markers.
    Tanks[0]->LeftTrack->Gravity = Tanks[0]->RightTrack->Gravity = TrackGravity;
    Tanks[0]->ContactSink = &DebugContacts;
    TankDrawings_.push_back(std::make_unique<TTankDrawing>(*Tanks[0], ShadowLight));
    Run_.MarkLoadStep("tank");

    // The first frame owes the physics only the time since the end of loading.
    FollowedTank = 0;
    LastFrameTime = TimeGetTime();
    PhysicsClock = 0.0f;

    // The terrain body into the default material group, which the tank's material pairs
    // refer to.
    NewtonBodySetMaterialGroupID(TerrainBody, NewtonMaterialGetDefaultGroupID(PhysicsWorld));

    // The exact solver and friction models, and the world's box once more.
    NewtonSetSolverModel(PhysicsWorld, 0);
    NewtonSetFrictionModel(PhysicsWorld, 0);
    NewtonSetWorldSize(PhysicsWorld, WorldMin, WorldMax);

    // The joystick named in the settings, letter case ignored; the library stays running
    // until the window is destroyed. With the keyboard or no match nothing is opened.
    JoystickStarted_ = JoystickInit();
    if (JoystickStarted_) {
        const int index = MatchingJoystickIndex(Settings.InputDevice);
        if (index >= 0)
            OpenJoystick = JoystickOpen(index);
        RecordJoystick();
    }
    DebugOutput(std::string("loading: joystick ") + (OpenJoystick != nullptr ? "opened" : "none"));
    DebugOutput("loading: done");
    Run_.MarkLoadStep("physics and joystick");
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
    TextureManager->DrawTexture("loading", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);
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
            LastFrameTime = TimeGetTime();
            if (QuitRequested)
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
        if (QuitRequested)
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
    }
}

void TGLForm::RenderFrame() {
    // Every tank's shadow volumes, also with shadows off.
    for (const auto& tank : TankDrawings_)
        tank->UpdateShadowVolumes(ShadowLight);

    const std::uint64_t t0 = PerformanceCounter();

    // The physics clock. A pause owes nothing, and leaving it causes no burst of steps.
    // A recording's times come first, then --frame-ms, then the clock.
    const std::optional<TScriptFrameTimes> scriptedTimes = Run_.ScriptedFrameTimes();
    const std::optional<float> fixedMs = Run_.FixedFrameMs();
    FrameElapsedMs_ = scriptedTimes ? scriptedTimes->ElapsedMs
                      : fixedMs     ? *fixedMs
                                    : static_cast<float>(TimeGetTime() - LastFrameTime);
    if (!PhysicsPaused)
        OweFrameTime(PhysicsClock, FrameElapsedMs_);
    LastFrameTime = TimeGetTime();

    // The projection for the client size read anew (a resized window is followed at
    // once). A client area of no height keeps its width as the aspect.
    int width = 0, height = 0;
    Window_->ClientSize(width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    gluPerspective(FieldOfViewDegrees, static_cast<double>(width) / std::max(height, 1), NearPlane, FarPlane);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    FollowedTank = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // The sky, turned by the camera's three rotations only.
    RenderSky(CameraRotation);

    // The camera.
    glTranslatef(0.0f, 0.0f, CameraZoom);
    glRotatef(CameraRotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(CameraRotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(CameraRotation.z, 0.0f, 0.0f, 1.0f);
    glEnable(GL_LIGHTING);

    // Follow the hull of Tanks[FollowedTank]: the camera orbits the hull's origin. Without
    // a tank nothing moves and CameraTarget keeps its value.
    if (FollowedTank >= 0 && static_cast<std::size_t>(FollowedTank) < Tanks.size()) {
        TMatrix4f hull;
        NewtonBodyGetMatrix(Tanks[FollowedTank]->HullBody, hull.data());
        glTranslatef(-hull[12], -hull[13], -hull[14]);
        CameraTarget = {hull[12], hull[13], hull[14]};
    }

    // The frustum for this camera, in world coordinates.
    ViewFrustum.Update();

    // The scene, with Settings.Shadows read every frame.
    if (Settings.Shadows)
        RenderShadowPath([this](bool lit) { RenderScene(lit, TankDrawings_); },
                         [this] {
                             for (const auto& tank : TankDrawings_)
                                 tank->RenderShadowVolumes();
                         });
    else
        RenderScene(true, TankDrawings_);
    Run_.Stats.TerrainTriangles = TerrainTrianglesDrawn;

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);

    // Debug drawing: the collision outlines of every body in white, then every contact
    // marker, red at the point to blue two units along the normal.
    if (DebugDraw) {
        DrawBodyOutlines(PhysicsWorld);
        DrawContactMarkers(DebugContacts);
    }

    // The overlay, between pushed and popped matrices.
    glColor3f(1.0f, 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    RenderOverlay();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    glEnable(GL_LIGHTING);
    ShowPicture(true);

    // The markers drawn were those of the previous frame's steps.
    DebugContacts.clear();

    // Pay the physics debt in fixed steps; the rest carries over.
    if (!PhysicsPaused)
        PayPhysicsClock(PhysicsClock, [this] { StepPhysics(); });

    // This frame's own work in hundredths of a second.
    const std::uint64_t t1 = PerformanceCounter();
    ControlDt = scriptedTimes ? scriptedTimes->ControlDt
                : fixedMs     ? *fixedMs / 10.0f
                              : static_cast<float>(static_cast<double>(t1 - t0) / PerformanceFrequency_ * 100.0);

    // The key table and the joystick, once per frame.
    ReadKeyTable(KeyDown);
    Run_.AddHeldKeys(KeyDown);
    const TJoystickState joystick = SampleJoystick(OpenJoystick);
    if (Recorder_) {
        Recorder_->Frame(FrameNumber(), FrameElapsedMs_, ControlDt, KeyDown,
                         TRecordedJoystick{joystick.Axes, joystick.Buttons, joystick.Hats});
        CheckRecording();
    }

    // The controls, for the next frame's steps.
    if (FollowedTank >= 0 && static_cast<std::size_t>(FollowedTank) < Tanks.size())
        ApplyControls(*Tanks[FollowedTank], MapControls(KeyDown, joystick, Settings, ControlDt, ToggleButtons_));
    RecordTankStats();
}

void TGLForm::ApplyControls(TTrackedTank& tank, const TControlCommands& commands) {
    tank.LeftTrack->Speed = commands.LeftSpeed;
    tank.RightTrack->Speed = commands.RightSpeed;
    tank.Brake = commands.Brake;
    // One step at a time, so the angle and the zoom round as they always have.
    if (tank.TurretJoint != nullptr)
        for (float step : commands.TurretSteps)
            tank.TurretJoint->TargetAngle += step;
    for (float step : commands.ZoomSteps)
        CameraZoom += step;
    if (commands.RotationChange.x != 0.0f)
        CameraRotation.x += commands.RotationChange.x;
    if (commands.RotationChange.y != 0.0f)
        CameraRotation.y += commands.RotationChange.y;
    KeepCameraInLimits();
    if (commands.ToggleDebugDraw)
        DebugDraw = !DebugDraw;
    if (commands.TogglePause)
        PhysicsPaused = !PhysicsPaused;
}

void TGLForm::RenderOverlay() {
    // The gauges show the first tank (loading always makes one; without it they stand at 0).
    TOverlayGauges gauges;
    if (!Tanks.empty() && Tanks[0] != nullptr) {
        const TTrackedTank& tank = *Tanks[0];
        gauges.Left = {tank.LeftTrack->Speed, tank.LeftTrack->MeasuredSpeed};
        gauges.Right = {tank.RightTrack->Speed, tank.RightTrack->MeasuredSpeed};
        gauges.MaxTrackSpeed = tank.MaxTrackSpeed;
    }
    TOverlayStatus status;
    status.Paused = PhysicsPaused;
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
    DrawOverlay(FontListBase, gauges, status, *TextureManager);
}

void TGLForm::ShowNotice(const std::string& text) {
    Notice_ = text;
    NoticeUntil_ = TimeGetTime() + NoticeMs;
}

void TGLForm::DrawText(int x, int y, const std::string& text) {
    DrawOverlayText(FontListBase, x, y, text);
}

namespace {

// The largest distance between the two pivots of a joint's frames.
template <typename TJoint> float PivotSeparation(const TJoint& joint) {
    TMatrix4f child, parent;
    joint.CalculateGlobalMatrix(joint.LocalMatrix0, joint.LocalMatrix1, child, parent);
    return VectorDistance({child[12], child[13], child[14]}, {parent[12], parent[13], parent[14]});
}

// The terrain's surface height under (x, z), from a ray cast straight down through the
// world's box; nothing when the ray misses the terrain.
std::optional<float> GroundHeight(float x, float z) {
    struct THit {
        float Fraction = 2.0f;
    } hit;
    const float from[3] = {x, WorldMax[1], z}, to[3] = {x, WorldMin[1], z};
    NewtonWorldRayCast(
        PhysicsWorld, from, to,
        [](const NewtonBody* body, const float*, int, void* data, float fraction) -> float {
            if (body != TerrainBody)
                return 1.0f; // keep looking
            auto* nearest = static_cast<THit*>(data);
            nearest->Fraction = std::min(nearest->Fraction, fraction);
            return fraction;
        },
        &hit, nullptr);
    if (hit.Fraction > 1.0f)
        return std::nullopt;
    return WorldMax[1] + hit.Fraction * (WorldMin[1] - WorldMax[1]);
}

} // namespace

void TGLForm::RecordTankStats() {
    if (FollowedTank < 0 || static_cast<std::size_t>(FollowedTank) >= Tanks.size())
        return;
    const TTrackedTank& tank = *Tanks[FollowedTank];
    TTankStats now;
    NewtonBodyGetMatrix(tank.HullBody, now.HullMatrix.data());
    now.TurretCurrentAngle = tank.TurretJoint->CurrentAngle;
    now.TurretTargetAngle = tank.TurretJoint->TargetAngle;
    now.LeftSpeed = tank.LeftTrack->Speed;
    now.RightSpeed = tank.RightTrack->Speed;
    now.LeftMeasured = tank.LeftTrack->MeasuredSpeed;
    now.RightMeasured = tank.RightTrack->MeasuredSpeed;
    Run_.Stats.Tank = now;
    if (!Run_.RecordsTankTrace())
        return;

    TTankSample sample;
    const TMatrix4f& m = now.HullMatrix;
    sample.Position = {m[12], m[13], m[14]};
    float velocity[3];
    NewtonBodyGetVelocity(tank.HullBody, velocity);
    sample.Velocity = {velocity[0], velocity[1], velocity[2]};
    sample.Forward = {-m[8], -m[9], -m[10]};
    sample.TurretCurrentAngle = now.TurretCurrentAngle;
    sample.TurretTargetAngle = now.TurretTargetAngle;
    sample.LeftSpeed = now.LeftSpeed;
    sample.RightSpeed = now.RightSpeed;
    sample.JointSeparation = std::max({PivotSeparation(*tank.LeftTrack->Hinge),
                                       PivotSeparation(*tank.RightTrack->Hinge), PivotSeparation(*tank.TurretJoint)});
    sample.TrackContacts = static_cast<int>(DebugContacts.size()); // this frame's steps' contacts
    sample.Ground = GroundHeight(m[12], m[14]);
    if (PickedBody != nullptr)
        sample.Dragged = PickedBody == tank.HullBody           ? "hull"
                         : PickedBody == tank.TurretBody       ? "turret"
                         : PickedBody == tank.LeftTrack->Body  ? "left_track"
                         : PickedBody == tank.RightTrack->Body ? "right_track"
                                                               : "";
    Run_.Stats.TankTrace.push_back(sample);
}

void TGLForm::StepPhysics() {
    const std::uint64_t started = PerformanceCounter();
    NewtonUpdate(PhysicsWorld, PhysicsStepSeconds);
    const double stepMs = static_cast<double>(PerformanceCounter() - started) * 1000.0 / PerformanceFrequency_;
    ++FrameSteps_;
    FrameStepsMs_ += stepMs;
    if (Run_.KeepsStats())
        Run_.Stats.PhysicsStepMs.Add(stepMs);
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
                OweNothingWhile(LastFrameTime, TimeGetTime, [&] { ShowApplicationError(error.what()); });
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
        DebugDraw = !DebugDraw;
        break;
    case 'p':
        PhysicsPaused = !PhysicsPaused;
        break;
    case 'r':
        // Also while paused.
        if (!Tanks.empty())
            Tanks[0]->Reset();
        break;
    case 's':
        Settings.Shadows = !Settings.Shadows;
        break; // in memory only, never saved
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
    else if (virtualKey == VK_F5 && PhysicsPaused)
        StepPhysics();
}

void TGLForm::FormMouseDown(TMouseButton button, TShiftState, int x, int y) {
    // Picking with the left button: a ray from the cursor through the last frame's matrices.
    PickingMouseDown(button, x, y);
}

void TGLForm::FormMouseMove(TShiftState shift, int x, int y) {
    CameraMouseMove(shift, WindowFrame());
    PickingMouseMove(x, y);
}

void TGLForm::FormMouseUp(TMouseButton button, TShiftState, int, int) {
    PickingMouseUp(button);
}

void TGLForm::FormMouseWheel(TShiftState, int wheelDelta, int, int) {
    CameraMouseWheel(wheelDelta);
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
    if (Recorder_ && OpenJoystick != nullptr)
        Recorder_->Joystick(FrameNumber(), Settings.InputDevice, JoystickNumAxes(OpenJoystick),
                            JoystickNumButtons(OpenJoystick), JoystickNumHats(OpenJoystick));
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
    OweNothingWhile(LastFrameTime, TimeGetTime, [&] { ShowApplicationError(error); });
}

// A joystick plugged in is opened when its name is the settings' device; the open one,
// unplugged, is let go (the controls then read it as centred and released).
void TGLForm::JoysticksChanged() {
    if (!JoystickStarted_)
        return;
    if (OpenJoystick != nullptr && !JoystickAttached(OpenJoystick)) {
        if (Recorder_)
            Recorder_->Unplugged(FrameNumber());
        JoystickClose(OpenJoystick);
        OpenJoystick = nullptr;
        ToggleButtons_ = {};
    }
    if (OpenJoystick == nullptr && Settings.InputDevice != KeyboardDeviceName) {
        const int index = MatchingJoystickIndex(Settings.InputDevice);
        if (index >= 0) {
            OpenJoystick = JoystickOpen(index);
            RecordJoystick();
        }
    }
}
