// The soak script generator. Each kind of input is laid out on its own timeline (driving,
// resets, turret, mouse, switches) and the commands are merged by frame at the end.
#include "tools/SoakScript.h"

#include "tools/Noise.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

struct TTimedLine {
    int Frame;
    std::string Text;
};

// Track commands of a leg: +1 forward, -1 back, 0 released, for the left and right track.
struct TLeg {
    int Left, Right;
    int Frames;
};

// Legs by kind, with their weights and their length in seconds. Both tracks forward or back
// move the tank farthest, so their time per excursion is capped (StraightSecondsPerExcursion).
struct TLegKind {
    int Left, Right;
    float Weight;
    float MinSeconds, MaxSeconds;
};
constexpr TLegKind LegKinds[] = {
    {1, 1, 0.30f, 1.5f, 5.0f},   // straight ahead
    {1, 0, 0.12f, 1.0f, 4.0f},   // a turn on the left track
    {0, 1, 0.12f, 1.0f, 4.0f},   // a turn on the right track
    {1, -1, 0.10f, 1.0f, 3.0f},  // spin on the spot
    {-1, 1, 0.10f, 1.0f, 3.0f},  // spin the other way
    {-1, -1, 0.13f, 1.0f, 4.0f}, // backwards
    {0, 0, 0.13f, 1.0f, 3.0f},   // coasting
};
// About 80 units/s at full speed: 8 s of straight driving out and back keeps the tank mostly
// inside the terrain's 1100 units from the start to the nearest edge. Turns and drags still let
// it wander off now and then (once in the 60-minute run of seed 1); the checker counts those
// frames and the next reset brings it back.
constexpr float StraightSecondsPerExcursion = 8.0f;

// The camera's distance stays where the tank fills a useful part of the picture.
constexpr float StartZoom = -90.0f, NearestZoom = -45.0f, FarthestZoom = -150.0f, ZoomPerNotch = 1.2f;
// Mouse positions stay away from the window's edges, where an orbit would wrap the cursor.
constexpr int MouseMinX = 150, MouseMaxX = 874, MouseMinY = 40, MouseMaxY = 720;

class TSoakScriptWriter {
public:
    explicit TSoakScriptWriter(const TSoakScriptOptions& options)
        : Options_(options), Random_(options.Seed) {}

    std::string Write() {
        Drive();
        Resets();
        Turret();
        Mouse();
        Switches();
        Playground();
        std::stable_sort(Lines_.begin(), Lines_.end(),
                         [](const TTimedLine& a, const TTimedLine& b) { return a.Frame < b.Frame; });
        std::ostringstream text;
        text << "# soak: seed " << Options_.Seed << ", " << Options_.Frames << " frames of "
             << Options_.FrameMs << " ms\n";
        for (const TTimedLine& line : Lines_)
            text << line.Frame << ' ' << line.Text << '\n';
        return text.str();
    }

private:
    // Simulated seconds as a whole number of frames, at least one.
    int Frames(float seconds) const {
        return std::max(1, static_cast<int>(std::lround(seconds * 1000.0f / Options_.FrameMs)));
    }
    int RandomFrames(float minSeconds, float maxSeconds) {
        return Frames(Random_.Range(minSeconds, maxSeconds));
    }
    int RandomInt(int low, int high) { // low..high inclusive
        return std::min(high, low + static_cast<int>(Random_.Unit() * static_cast<float>(high - low + 1)));
    }
    bool Chance(float probability) { return Random_.Unit() < probability; }

    // Commands after the run's last frame would never act.
    void Add(int frame, const std::string& text) {
        if (frame >= 1 && frame <= Options_.Frames)
            Lines_.push_back({frame, text});
    }

    void Drive() {
        int frame = Frames(2.0f); // the tank lands from its raised start first
        while (frame <= Options_.Frames) {
            std::vector<TLeg> legs;
            float straightSeconds = 0;
            for (int count = RandomInt(1, 3); count > 0; --count) {
                const TLegKind& kind = PickLegKind();
                float seconds = Random_.Range(kind.MinSeconds, kind.MaxSeconds);
                if (kind.Left == kind.Right && kind.Left != 0) {
                    seconds = std::min(seconds, StraightSecondsPerExcursion - straightSeconds);
                    if (seconds < 0.5f)
                        continue;
                    straightSeconds += seconds;
                }
                legs.push_back({kind.Left, kind.Right, Frames(seconds)});
            }
            for (const TLeg& leg : legs)
                frame = DriveLeg(frame, leg);
            frame = Brake(frame);
            if (Chance(0.8f)) { // back the way it came
                for (auto leg = legs.rbegin(); leg != legs.rend(); ++leg)
                    frame = DriveLeg(frame, {-leg->Left, -leg->Right, leg->Frames});
                frame = Brake(frame);
            }
            frame += RandomFrames(0.0f, 3.0f);
        }
    }

    const TLegKind& PickLegKind() {
        float pick = Random_.Unit();
        for (const TLegKind& kind : LegKinds) {
            if (pick < kind.Weight)
                return kind;
            pick -= kind.Weight;
        }
        return LegKinds[0];
    }

    int DriveLeg(int frame, const TLeg& leg) {
        Add(frame, "release PageUp PageDown Insert Delete Space");
        std::string keys;
        if (leg.Left != 0)
            keys += leg.Left > 0 ? " PageUp" : " PageDown";
        if (leg.Right != 0)
            keys += leg.Right > 0 ? " Insert" : " Delete";
        if (!keys.empty())
            Add(frame, "hold" + keys);
        return frame + leg.Frames;
    }

    int Brake(int frame) {
        Add(frame, "release PageUp PageDown Insert Delete");
        Add(frame, "hold Space");
        frame += RandomFrames(0.5f, 2.0f);
        Add(frame, "release Space");
        return frame;
    }

    void Resets() {
        for (int frame = RandomFrames(90.0f, 240.0f); frame <= Options_.Frames;
             frame += RandomFrames(90.0f, 240.0f))
            Add(frame, "char r");
    }

    void Turret() {
        for (int frame = RandomFrames(1.0f, 8.0f); frame <= Options_.Frames;) {
            const char* key = Chance(0.5f) ? "Home" : "End";
            Add(frame, std::string("hold ") + key);
            frame += RandomFrames(0.5f, 4.0f);
            Add(frame, std::string("release ") + key);
            frame += RandomFrames(1.0f, 8.0f);
        }
    }

    // Drags, orbits and zooms take turns, so that no right press ever ends a drag early.
    void Mouse() {
        float zoom = StartZoom;
        for (int frame = RandomFrames(5.0f, 20.0f); frame <= Options_.Frames;
             frame += RandomFrames(10.0f, 60.0f)) {
            const float pick = Random_.Unit();
            if (pick < 0.7f)
                frame = Drag(frame);
            else if (pick < 0.9f)
                frame = Orbit(frame);
            else
                frame = Zoom(frame, zoom);
        }
    }

    // The pointer comes to the place first, as a real one would: the camera measures an orbit
    // from the last move, so a press far from it would turn the camera at the next move.
    void Press(int frame, const char* button, int x, int y) {
        const std::string at = std::to_string(x) + ' ' + std::to_string(y);
        Add(frame, "mousemove " + at);
        Add(frame, std::string("mousedown ") + button + ' ' + at);
    }

    // Left press on the tank, then a move every frame along straight pieces between random
    // points of the picture, then the release where the last piece ended.
    int Drag(int frame) {
        int x = SoakGrabX + RandomInt(-12, 12), y = SoakGrabY + RandomInt(-12, 12);
        Press(frame, "left", x, y);
        const int end = frame + RandomFrames(1.0f, 6.0f);
        while (frame < end) {
            const int toX = RandomInt(MouseMinX, MouseMaxX), toY = RandomInt(MouseMinY, MouseMaxY);
            const int pieceFrames = std::min(end - frame, RandomFrames(0.3f, 1.0f));
            for (int step = 1; step <= pieceFrames; ++step) {
                const float along = static_cast<float>(step) / static_cast<float>(pieceFrames);
                Add(frame + step, "mousemove " + std::to_string(x + std::lround(along * (toX - x))) + ' ' +
                                      std::to_string(y + std::lround(along * (toY - y))));
            }
            x = toX;
            y = toY;
            frame += pieceFrames;
        }
        Add(frame + 1, "mouseup left " + std::to_string(x) + ' ' + std::to_string(y));
        return frame + 1;
    }

    // Right button held and moved sideways only: the camera turns about the vertical and keeps
    // its pitch, so the terrain never comes between the camera and the tank.
    int Orbit(int frame) {
        const int y = 384;
        int x = RandomInt(MouseMinX, MouseMaxX);
        const int toX = RandomInt(MouseMinX, MouseMaxX);
        Press(frame, "right", x, y);
        const int moveFrames = RandomFrames(0.5f, 2.0f);
        for (int step = 1; step <= moveFrames; ++step)
            Add(frame + step,
                "mousemove " +
                    std::to_string(x + std::lround(static_cast<float>(step) / moveFrames * (toX - x))) + ' ' +
                    std::to_string(y));
        x = toX;
        Add(frame + moveFrames + 1, "mouseup right " + std::to_string(x) + ' ' + std::to_string(y));
        return frame + moveFrames + 1;
    }

    int Zoom(int frame, float& zoom) {
        int notches = RandomInt(1, 3) * (Chance(0.5f) ? 1 : -1); // forward (positive) comes nearer
        if (zoom + notches * ZoomPerNotch > NearestZoom || zoom + notches * ZoomPerNotch < FarthestZoom)
            notches = -notches;
        zoom += notches * ZoomPerNotch;
        Add(frame, "wheel " + std::to_string(notches * 120));
        return frame;
    }

    // Every few minutes one of the switches goes on for a while and off again: the debug view,
    // the shadows (the soak starts with them off) or the pause, stepped once with F5 meanwhile.
    // A switch that would still be on at the end is left out, so the run ends as it started.
    void Switches() {
        if (Options_.WarmUp) {
            const char* keys[] = {"char d", "char s", "char p"};
            for (int i = 0; i < 3; ++i) {
                Add(Frames(10.0f * static_cast<float>(i + 1)), keys[i]);
                Add(Frames(10.0f * static_cast<float>(i + 1) + 5.0f), keys[i]);
            }
            // The playground's first shots, crates, clearing and reset, after the switches.
            Add(Frames(40.0f), "hold 70");
            Add(Frames(42.0f), "release 70");
            Add(Frames(44.0f), "char b");
            Add(Frames(45.0f), "char b");
            Add(Frames(50.0f), "char 08");
            Add(Frames(52.0f), "char r");
        }
        for (int frame = RandomFrames(60.0f, 240.0f);; frame += RandomFrames(120.0f, 360.0f)) {
            const int which = RandomInt(0, 2);
            const int length = which == 2 ? RandomFrames(1.0f, 5.0f) : RandomFrames(5.0f, 60.0f);
            if (frame + length > Options_.Frames)
                return;
            const char* key = which == 0 ? "char d" : which == 1 ? "char s" : "char p";
            Add(frame, key);
            if (which == 2)
                Add(frame + length / 2, "fkey F5");
            frame += length;
            Add(frame, key);
        }
    }

    // Now and then the gun fires for a few seconds ('F' held; the program keeps to one shell
    // per 0.75 s), a few crates drop ahead of the tank, or Backspace clears the playground.
    // Drawn after everything else, so the rest of the script is what it was without it.
    void Playground() {
        for (int frame = RandomFrames(20.0f, 60.0f); frame <= Options_.Frames;
             frame += RandomFrames(20.0f, 90.0f)) {
            const float pick = Random_.Unit();
            if (pick < 0.6f) {
                Add(frame, "hold 70");
                frame += RandomFrames(1.0f, 6.0f);
                Add(std::min(frame, Options_.Frames), "release 70");
            } else if (pick < 0.95f) {
                for (int count = RandomInt(1, 3); count > 0; --count)
                    Add(frame++, "char b");
            } else {
                Add(frame, "char 08");
            }
        }
    }

    TSoakScriptOptions Options_;
    TRandom Random_;
    std::vector<TTimedLine> Lines_;
};

} // namespace

std::string GenerateSoakScript(const TSoakScriptOptions& options) {
    return TSoakScriptWriter(options).Write();
}
