// The main window's frame: one pass of the loop, phase by phase. The order is what the rest of
// the program relies on: input read at the end of frame N drives the steps at the end of frame
// N + 1; the contact markers drawn in a frame are those of the previous frame's steps; and when
// the frame returns, the projection and model-view matrices are the camera's, which picking
// unprojects through between frames.
#include "app/GLForm.h"

#include "app/Loading.h"
#include "app/PhysicsClock.h"
#include "app/ScriptRecorder.h"
#include "app/ScriptedRun.h"
#include "physics/TrackDrive.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/physics/Newton.h"
#include "render/glDebugDraw.h"
#include "render/glPassTimer.h"
#include "render/glScene.h"
#include "render/glShadowVolumes.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <utility>

namespace {

// The physics world's fixed step in seconds.
constexpr float PhysicsStepSeconds = PhysicsStepMs / 1000.0f;

// Projection: vertical field of view in degrees and the depth range in world units.
constexpr double FieldOfViewDegrees = 60.0, NearPlane = 1.0, FarPlane = 4096.0;

bool HasTank(const TProgramState& state, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < state.Tanks.size();
}

} // namespace

void TGLForm::RenderFrame() {
    UpdateShadowVolumes();
    const std::uint64_t started = PerformanceCounter(); // the frame's own work from here
    const std::optional<TScriptFrameTimes> scriptedTimes = Run_.ScriptedFrameTimes();
    const std::optional<float> fixedMs = AdvanceClock();
    DrawFrame();
    Present();
    StepPhysics();
    // This frame's own work in hundredths of a second, the controls' time unit.
    // A recording's times come first, then --frame-ms, then the clock. No frame gives the
    // controls more than the physics may owe for it: after a stall, or from a recording that
    // says a frame took minutes, a held key turns the turret's target by a quarter second's
    // worth at most (the recorder writes the capped time, so a replay stays exact).
    const float frameDt = scriptedTimes ? scriptedTimes->ControlDt
                          : fixedMs     ? *fixedMs / 10.0f
                                    : static_cast<float>(static_cast<double>(PerformanceCounter() - started) /
                                                         PerformanceFrequency_ * 100.0);
    ControlDt = std::min(frameDt, MaxFrameDebtMs / 10.0f);
    SampleInput();
    ApplyControls();
    RecordStats();
}

void TGLForm::UpdateShadowVolumes() {
    // Every tank's shadow volumes, also with shadows off.
    for (const auto& tank : State_->TankDrawings)
        tank->UpdateShadowVolumes(State_->ShadowLight);
    if (State_->PlaygroundDrawing)
        State_->PlaygroundDrawing->UpdateShadowVolumes(State_->ShadowLight);
}

std::optional<float> TGLForm::AdvanceClock() {
    // A pause owes nothing, and leaving it causes no burst of steps.
    TPhysicsClock& clock = State_->Clock;
    const std::optional<TScriptFrameTimes> scriptedTimes = Run_.ScriptedFrameTimes();
    const std::optional<float> fixedMs = Run_.FixedFrameMs();
    FrameElapsedMs_ = scriptedTimes ? scriptedTimes->ElapsedMs
                      : fixedMs     ? *fixedMs
                                    : static_cast<float>(TimeGetTime() - clock.LastFrameTime);
    if (!State_->Toggles.PhysicsPaused)
        OweFrameTime(clock.PhysicsClock, FrameElapsedMs_);
    clock.LastFrameTime = TimeGetTime();
    return fixedMs;
}

void TGLForm::DrawFrame() {
    TProgramState& state = *State_;
    // The projection for the client size read anew (a resized window is followed at
    // once). A client area of no height keeps its width as the aspect.
    int width = 0, height = 0;
    Window_->ClientSize(width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    gluPerspective(FieldOfViewDegrees, static_cast<double>(width) / std::max(height, 1), NearPlane, FarPlane);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    state.FollowedTank = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const TCamera& camera = state.Camera;
    PassTimer_.Pass("camera and frustum");

    // The camera.
    glTranslatef(0.0f, 0.0f, camera.CameraZoom);
    glRotatef(camera.CameraRotation.x, 1.0f, 0.0f, 0.0f);
    glRotatef(camera.CameraRotation.y, 0.0f, 1.0f, 0.0f);
    glRotatef(camera.CameraRotation.z, 0.0f, 0.0f, 1.0f);
    glEnable(GL_LIGHTING);

    // Follow the hull of Tanks[FollowedTank]: the camera orbits the hull's origin. Without
    // a tank nothing moves and CameraTarget keeps its value.
    if (HasTank(state, state.FollowedTank)) {
        TMatrix4f hull;
        NewtonBodyGetMatrix(state.Tanks[state.FollowedTank]->HullBody, hull.data());
        glTranslatef(-hull[12], -hull[13], -hull[14]);
        state.CameraTarget = {hull[12], hull[13], hull[14]};
    }

    // The frustum for this camera, in world coordinates.
    state.ViewFrustum.Update();

    // The scene, with Settings.Shadows read every frame.
    const TSceneTerrain terrain{*state.TextureManager, state.TerrainBody, state.TerrainOctree.get(),
                                state.ViewFrustum, state.CameraTarget};
    std::int64_t terrainTriangles = 0;
    const auto scene = [&](bool lit) {
        terrainTriangles =
            RenderScene(lit, state.TankDrawings, terrain, &PassTimer_, state.PlaygroundDrawing.get());
    };
    if (state.Settings.Shadows)
        RenderShadowPath(scene, [&] {
            PassTimer_.Pass("shadow volumes");
            for (const auto& tank : state.TankDrawings)
                tank->RenderShadowVolumes();
            if (state.PlaygroundDrawing)
                state.PlaygroundDrawing->RenderShadowVolumes();
        });
    else
        scene(true);
    // The sky, turned by the camera's three rotations only, where the scene left the
    // background.
    PassTimer_.Pass("sky");
    RenderSky(state.SkySphereList, camera.CameraRotation);
    PassTimer_.Pass("debug lines");
    Run_.Stats.TerrainTriangles = terrainTriangles;

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);

    // Debug drawing: the collision outlines of every body in white, then every contact
    // marker, red at the point to blue two units along the normal.
    if (state.Toggles.DebugDraw) {
        DrawBodyOutlines(state.World.World);
        DrawContactMarkers(state.DebugContacts);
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
}

void TGLForm::Present() {
    PassTimer_.Pass("swap");
    ShowPicture(true);
    for (const auto& [pass, ms] : PassTimer_.EndFrame())
        Run_.Stats.PassMs(pass).Add(ms);
}

void TGLForm::StepPhysics() {
    // The markers drawn were those of the previous frame's steps.
    State_->DebugContacts.clear();
    // Pay the physics debt in fixed steps; the rest carries over.
    if (!State_->Toggles.PhysicsPaused)
        PayPhysicsClock(State_->Clock.PhysicsClock, [this] { StepWorld(); });
}

void TGLForm::StepWorld() {
    const std::uint64_t started = PerformanceCounter();
    NewtonUpdate(State_->World.World, PhysicsStepSeconds);
    const double stepMs =
        static_cast<double>(PerformanceCounter() - started) * 1000.0 / PerformanceFrequency_;
    ++FrameSteps_;
    FrameStepsMs_ += stepMs;
    if (Run_.KeepsStats())
        Run_.Stats.PhysicsStepMs.Add(stepMs);
    // Shells age and go after the step that took them to rest or past their lifetime.
    if (State_->Playground) {
        State_->Playground->Advance(PhysicsStepSeconds);
        ForgetRemovedPick();
    }
}

void TGLForm::SampleInput() {
    // The key table and the joystick, once per frame; a recording takes both down.
    ReadKeyTable(State_->KeyDown);
    Run_.AddHeldKeys(State_->KeyDown);
    Joystick_ = SampleJoystick(OpenJoystick_.Get());
    if (Recorder_) {
        Recorder_->Frame(FrameNumber(), FrameElapsedMs_, ControlDt, State_->KeyDown,
                         TRecordedJoystick{Joystick_.Axes, Joystick_.Buttons, Joystick_.Hats});
        CheckRecording();
    }
}

void TGLForm::ApplyControls() {
    TProgramState& state = *State_;
    if (!HasTank(state, state.FollowedTank))
        return;
    TControlCommands commands =
        MapControls(state.KeyDown, Joystick_, state.Settings, ControlDt, state.ToggleButtons);
    TTrackedTank& tank = *state.Tanks[state.FollowedTank];
    tank.Drive(TTankCommand{commands.LeftSpeed, commands.RightSpeed, commands.Brake,
                            std::move(commands.TurretSteps)});
    // One step at a time, so the zoom rounds as it always has.
    TCamera& camera = state.Camera;
    for (float step : commands.ZoomSteps)
        camera.CameraZoom += step;
    if (commands.RotationChange.x != 0.0f)
        camera.CameraRotation.x += commands.RotationChange.x;
    if (commands.RotationChange.y != 0.0f)
        camera.CameraRotation.y += commands.RotationChange.y;
    KeepCameraInLimits(camera);
    // The gun: a shell when the last one left long enough ago (the oldest goes past the cap).
    if (commands.Fire && state.Playground) {
        state.Playground->Fire(tank);
        ForgetRemovedPick();
    }
    if (commands.ToggleDebugDraw)
        state.Toggles.DebugDraw = !state.Toggles.DebugDraw;
    if (commands.TogglePause)
        state.Toggles.PhysicsPaused = !state.Toggles.PhysicsPaused;
}

namespace {

// The largest distance between the two pivots of a joint's frames.
template <typename TJoint> float PivotSeparation(const TJoint& joint) {
    TMatrix4f child, parent;
    joint.CalculateGlobalMatrix(joint.LocalMatrix0, joint.LocalMatrix1, child, parent);
    return VectorDistance({child[12], child[13], child[14]}, {parent[12], parent[13], parent[14]});
}

} // namespace

void TGLForm::RecordStats() {
    const TProgramState& state = *State_;
    if (!HasTank(state, state.FollowedTank))
        return;
    const TTrackedTank& tank = *state.Tanks[state.FollowedTank];
    TTankStats now;
    NewtonBodyGetMatrix(tank.HullBody, now.HullMatrix.data());
    now.TurretCurrentAngle = tank.TurretJoint->CurrentAngle;
    now.TurretTargetAngle = tank.TurretJoint->TargetAngle;
    now.LeftSpeed = tank.LeftTrack->Speed;
    now.RightSpeed = tank.RightTrack->Speed;
    now.LeftMeasured = tank.LeftTrack->MeasuredSpeed;
    now.RightMeasured = tank.RightTrack->MeasuredSpeed;
    Run_.Stats.Tank = now;
    if (state.Playground) {
        Run_.Stats.Props = static_cast<int>(state.Playground->Props().size());
        Run_.Stats.Shells = static_cast<int>(state.Playground->Shells().size());
        Run_.Stats.Shots = state.Playground->Shots();
    }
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
    sample.JointSeparation =
        std::max({PivotSeparation(*tank.LeftTrack->Hinge), PivotSeparation(*tank.RightTrack->Hinge),
                  PivotSeparation(*tank.TurretJoint)});
    sample.TrackContacts = static_cast<int>(state.DebugContacts.size()); // this frame's steps' contacts
    sample.Ground =
        TerrainHeightAt(state.World.World, state.TerrainBody, m[12], m[14], WorldMax[1], WorldMin[1]);
    const NewtonBody* picked = state.Picking.PickedBody;
    if (picked != nullptr)
        sample.Dragged = picked == tank.HullBody           ? "hull"
                         : picked == tank.TurretBody       ? "turret"
                         : picked == tank.LeftTrack->Body  ? "left_track"
                         : picked == tank.RightTrack->Body ? "right_track"
                                                           : "";
    Run_.Stats.TankTrace.push_back(sample);
}

void TGLForm::ForgetRemovedPick() {
    // A prop or shell the playground took out of the world cannot stay held.
    TPicking& picking = State_->Picking;
    if (picking.PickedBody == nullptr || State_->Playground == nullptr)
        return;
    for (const auto* list : {&State_->Playground->Props(), &State_->Playground->Shells()})
        for (const TPlaygroundBody& body : *list)
            if (body.Body == picking.PickedBody)
                return;
    for (const auto& tank : State_->Tanks)
        for (const NewtonBody* body :
             {tank->HullBody, tank->TurretBody, tank->LeftTrack->Body, tank->RightTrack->Body})
            if (body == picking.PickedBody)
                return;
    picking.PickedBody = nullptr;
    picking.DragVector = {0.0f, 0.0f, 0.0f};
    picking.Dragging = false;
}
