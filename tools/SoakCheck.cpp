// The soak checker over the stats JSON. The program writes a NaN or an infinity as null
// (JSON has neither), so a null where a number belongs is a NaN.
#include "tools/SoakCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>

namespace {

// Checks a soak run's stats JSON and gathers the figures that SoakReport prints. CheckSoakStats
// first requires an object with a non-empty tank_trace. It reads each trace sample through a
// TSampleReader, which throws ESoakStatsError naming the frame for a malformed sample and notes
// each field that held null. A sample with such a field counts as a violation and is otherwise
// skipped. Each good sample updates running extremes, distance and resets, then CheckEndState and
// CheckPlayground add end-of-run checks; Violation counts every breach but keeps only the first
// ViolationsListed messages.
constexpr std::size_t ViolationsListed = 10;
// The playground's limits: props placed and dropped, shells in the world.
constexpr int MaxPropsAtEnd = 64, MaxShellsAtEnd = 16;
// Returned for a null; a sample that produced one is skipped before any of its numbers are used,
// so NaN never reaches the figures.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Holds a reference to one sample, so it must not outlive the JSON it was built from; each
// instance serves one frame and its NaN list starts empty.
class TSampleReader {
public:
    TSampleReader(const nlohmann::json& sample, int frame) : Sample_(sample), Frame_(frame) {
        // Checked once here so a sample of the wrong kind fails with one plain message instead of
        // at its first field.
        if (!sample.is_object())
            Fail("the sample is not an object");
    }

    // Count numbers; a null reads as NaN and is noted.
    template <std::size_t Count> std::array<double, Count> Numbers(const char* field) {
        const nlohmann::json& value = Field(field);
        std::array<double, Count> numbers{};
        // Both a non-array and an array of the wrong length throw, so a shape mismatch never
        // yields a partly read array.
        if (!value.is_array() || value.size() != Count)
            Fail(std::string("'") + field + "' is not " + std::to_string(Count) + " numbers");
        for (std::size_t i = 0; i < Count; ++i)
            numbers[i] = Number(value[i], field);
        return numbers;
    }
    // A missing field throws; a null reads as NaN and is noted, unlike OptionalNumber.
    double Number(const char* field) { return Number(Field(field), field); }
    // A number, or nothing for null (no NaN: the field may be empty).
    std::optional<double> OptionalNumber(const char* field) {
        const nlohmann::json& value = Field(field);
        // Null returns nothing and is not noted; any other non-number still throws through Number.
        // For "ground" a null counts the frame as off the terrain.
        if (value.is_null())
            return std::nullopt;
        return Number(value, field);
    }
    std::string OptionalText(const char* field) {
        const auto found = Sample_.find(field);
        // Missing and null both give an empty string, which the caller takes as no part being
        // dragged.
        if (found == Sample_.end() || found->is_null())
            return {};
        if (!found->is_string())
            Fail(std::string("'") + field + "' is not text");
        return found->get<std::string>();
    }

    const std::vector<std::string>& NaNFields() const { return NaNFields_; }

private:
    const nlohmann::json& Field(const char* field) {
        const auto found = Sample_.find(field);
        if (found == Sample_.end())
            Fail(std::string("'") + field + "' is missing");
        return *found;
    }
    double Number(const nlohmann::json& value, const char* field) {
        if (value.is_null()) {
            // Each field is listed once, so "position" of [null, 1, null] gives a single entry in
            // the NaN message.
            if (std::find(NaNFields_.begin(), NaNFields_.end(), field) == NaNFields_.end())
                NaNFields_.push_back(field);
            return NaN;
        }
        if (!value.is_number())
            Fail(std::string("'") + field + "' is not a number");
        return value.get<double>();
    }
    [[noreturn]] void Fail(const std::string& what) const {
        // Frames count from 1, e.g. "tank_trace frame 3: 'velocity' is missing".
        throw ESoakStatsError("tank_trace frame " + std::to_string(Frame_) + ": " + what);
    }

    const nlohmann::json& Sample_;
    int Frame_;
    std::vector<std::string> NaNFields_;
};

double Length(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

// Rounds to a fixed number of decimals, e.g. Fixed(12.345, 1) gives "12.3".
std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Every call raises the count, but only the first ViolationsListed messages are kept; SoakReport
// says when the list is cut.
void Violation(TSoakFigures& figures, const std::string& what) {
    ++figures.Violations;
    if (figures.FirstViolations.size() < ViolationsListed)
        figures.FirstViolations.push_back(what);
}

// Nulls among the numbers of the end state: the tank's and the camera's.
void CheckEndState(const nlohmann::json& stats, TSoakFigures& figures) {
    // True for a null value or for an array holding at least one null, so a vector with one NaN
    // component is reported once by its name.
    const auto nulls = [](const nlohmann::json& value) {
        if (value.is_array())
            return std::any_of(value.begin(), value.end(),
                               [](const nlohmann::json& item) { return item.is_null(); });
        return value.is_null();
    };
    // A missing tank or camera, or one that is not an object, is passed over without a violation.
    if (const auto tank = stats.find("tank"); tank != stats.end() && tank->is_object())
        for (const auto& [name, value] : tank->items())
            if (nulls(value))
                Violation(figures, "end state: the tank's " + name + " is NaN");
    if (const auto camera = stats.find("camera"); camera != stats.end() && camera->is_object())
        for (const auto& [name, value] : camera->items())
            if (nulls(value))
                Violation(figures, "end state: the camera's " + name + " is NaN");
}

// The playground's counts at the end (a run of a package without props has them all 0).
void CheckPlayground(const nlohmann::json& stats, TSoakFigures& figures) {
    // A missing count reads as 0; a non-integer or negative one throws. Large counts are capped at
    // 2^30 so the cast to int fits, e.g. 5000000000 becomes 1073741824.
    const auto count = [&](const char* name) {
        const auto found = stats.find(name);
        if (found == stats.end())
            return 0;
        if (!found->is_number_integer() || found->get<long long>() < 0)
            throw ESoakStatsError(std::string("the figures' ") + name + " is not a count");
        return static_cast<int>(std::min<long long>(found->get<long long>(), 1 << 30));
    };
    figures.Shots = count("shots");
    figures.Props = count("props");
    figures.Shells = count("shells");
    if (figures.Props > MaxPropsAtEnd)
        Violation(figures, "end state: " + std::to_string(figures.Props) + " props (at most 64)");
    if (figures.Shells > MaxShellsAtEnd)
        Violation(figures, "end state: " + std::to_string(figures.Shells) + " shells (at most 16)");
    // Flags more shells left at the end than shots counted over the run.
    if (figures.Shells > figures.Shots)
        Violation(figures, "end state: " + std::to_string(figures.Shells) + " shells but only " +
                               std::to_string(figures.Shots) + " shots");
}

} // namespace

TSoakFigures CheckSoakStats(const nlohmann::json& stats, double frameMs, const TSoakLimits& limits) {
    if (!stats.is_object())
        throw ESoakStatsError("the figures are not a JSON object");
    const auto trace = stats.find("tank_trace");
    // An absent or empty trace throws rather than giving figures for zero frames.
    if (trace == stats.end() || !trace->is_array() || trace->empty())
        throw ESoakStatsError("the figures have no tank_trace (was the run's tank loaded?)");
    TSoakFigures figures;
    figures.FrameMs = frameMs;
    figures.Frames = static_cast<int>(trace->size());
    const auto frames = stats.find("frames");
    // A frame count that is missing, not an integer or different from the trace length is a
    // violation, not an error; dump() shows the raw value.
    if (frames == stats.end() || !frames->is_number_integer() || frames->get<long long>() != figures.Frames)
        Violation(figures, "the run drew " + (frames == stats.end() ? std::string("?") : frames->dump()) +
                               " frames but its trace has " + std::to_string(figures.Frames) + " samples");

    // Optional; a missing median or max inside the object reads as 0.0, and without the object
    // both fields are left as they are.
    if (const auto real = stats.find("frame_ms"); real != stats.end() && real->is_object()) {
        const auto figure = [&](const char* name) {
            const auto value = real->find(name);
            return value != real->end() && value->is_number() ? value->get<double>() : 0.0;
        };
        figures.RealFrameMedianMs = figure("median");
        figures.RealFrameMaxMs = figure("max");
    }

    // One frame's simulated time in seconds, e.g. 16 ms gives 0.016.
    const double stepSeconds = frameMs / 1000.0;
    // first clears only after a good sample, so when frame 1 holds a NaN the extremes and the
    // start are taken from the next good one; haveGround is separate because ground may be null on
    // early frames.
    bool first = true, havePrevious = false, haveGround = false;
    std::array<double, 3> start{}, previousPosition{}, previousVelocity{};
    std::string previousDragged;
    for (int frame = 1; frame <= figures.Frames; ++frame) {
        TSampleReader sample((*trace)[static_cast<std::size_t>(frame - 1)], frame);
        const auto position = sample.Numbers<3>("position");
        const auto velocity = sample.Numbers<3>("velocity");
        // Read only to check the shape and catch nulls; the values are not used.
        sample.Numbers<3>("forward");
        const auto turret = sample.Numbers<2>("turret");
        sample.Numbers<2>("tracks");
        const double separation = sample.Number("joint_separation");
        const std::optional<double> ground = sample.OptionalNumber("ground");
        const std::string dragged = sample.OptionalText("dragged");

        // Counted before the NaN check, so broken frames still count as dragged. Drags counts
        // changes of part: "hull", "hull", "", "hull", "turret" make 3 grabs.
        if (!dragged.empty()) {
            ++figures.FramesDragged;
            ++figures.DraggedParts[dragged];
            if (dragged != previousDragged)
                ++figures.Drags;
        }
        previousDragged = dragged;

        if (!sample.NaNFields().empty()) {
            std::string fields;
            for (const std::string& field : sample.NaNFields())
                fields += (fields.empty() ? "" : ", ") + field;
            Violation(figures, "frame " + std::to_string(frame) + ": NaN in " + fields);
            // The next good sample then counts neither distance nor a reset, as it has no previous
            // position to compare with.
            havePrevious = false; // no distance across a broken sample
            continue;
        }

        // The first good sample seeds the maximum whatever its value.
        if (first || separation > figures.MaxJointSeparation) {
            figures.MaxJointSeparation = separation;
            figures.MaxJointSeparationFrame = frame;
        }
        if (separation >= limits.MaxJointSeparation)
            Violation(figures, "frame " + std::to_string(frame) + ": joint pivots " + Fixed(separation, 3) +
                                   " units apart");

        // Height of the hull origin above the surface, e.g. 10.2 - 10.5 = -0.3, a violation when
        // MaxDepthBelowGround is below 0.3.
        if (ground) {
            const double above = position[1] - *ground;
            if (!haveGround || above < figures.MinAboveGround) {
                figures.MinAboveGround = above;
                figures.MinAboveGroundFrame = frame;
            }
            // Seeded by the first sample with ground, so both extremes come only from frames over
            // the terrain.
            figures.MaxAboveGround = haveGround ? std::max(figures.MaxAboveGround, above) : above;
            haveGround = true;
            if (above < -limits.MaxDepthBelowGround)
                Violation(figures, "frame " + std::to_string(frame) + ": the hull is " + Fixed(-above, 2) +
                                       " units below the terrain surface");
        } else {
            ++figures.FramesOffTerrain;
        }

        const double speed = Length(velocity[0], velocity[1], velocity[2]);
        figures.TopSpeed = std::max(figures.TopSpeed, speed);
        // Over the ground leaves out the vertical component.
        figures.TopGroundSpeed = std::max(figures.TopGroundSpeed, Length(velocity[0], 0.0, velocity[2]));
        figures.TurretMin = first ? turret[0] : std::min(figures.TurretMin, turret[0]);
        figures.TurretMax = first ? turret[0] : std::max(figures.TurretMax, turret[0]);
        if (first)
            start = position;
        // Measured in x and z only, from the first good sample's position.
        figures.FarthestFromStart =
            std::max(figures.FarthestFromStart, Length(position[0] - start[0], 0.0, position[2] - start[2]));

        if (havePrevious) {
            // A step moves the hull at most as far as its speed carries it; a reset puts it back
            // at the start with its velocity unchanged, a jump its speed cannot explain.
            const double moved = Length(position[0] - previousPosition[0], position[1] - previousPosition[1],
                                        position[2] - previousPosition[2]);
            // The faster of this and the previous speed, with half again as margin plus 0.5 units.
            // With 16 ms and speeds 20 and 10 that is 1.5 * 0.016 * 20 + 0.5 = 0.98 units, so a
            // move of 1.2 counts as a reset.
            const double reach =
                1.5 * stepSeconds *
                    std::max(speed, Length(previousVelocity[0], previousVelocity[1], previousVelocity[2])) +
                0.5;
            // A reset's jump is not added to the distance driven.
            if (moved > reach)
                ++figures.Resets;
            else
                figures.Distance +=
                    Length(position[0] - previousPosition[0], 0.0, position[2] - previousPosition[2]);
        }
        previousPosition = position;
        previousVelocity = velocity;
        havePrevious = true;
        first = false;
    }
    CheckEndState(stats, figures);
    CheckPlayground(stats, figures);
    return figures;
}

std::string SoakReport(const TSoakFigures& figures) {
    std::ostringstream text;
    // Simulated time is frames times frame length, e.g. 36000 frames of 16 ms give 9.6 minutes.
    text << figures.Frames << " frames of " << Fixed(figures.FrameMs, 0)
         << " ms: " << Fixed(figures.Frames * figures.FrameMs / 60000.0, 1)
         << " simulated minutes (one sample per frame); real time per frame: median "
         << Fixed(figures.RealFrameMedianMs, 1) << " ms, max " << Fixed(figures.RealFrameMaxMs, 1) << " ms\n";
    text << "hull origin above the terrain: min " << Fixed(figures.MinAboveGround, 3) << " (frame "
         << figures.MinAboveGroundFrame << "), max " << Fixed(figures.MaxAboveGround, 2)
         << "; frames off the terrain " << figures.FramesOffTerrain << "\n";
    text << "joint pivot separation: max " << Fixed(figures.MaxJointSeparation, 4) << " (frame "
         << figures.MaxJointSeparationFrame << ")\n";
    text << "distance driven " << Fixed(figures.Distance, 0) << " units, top speed "
         << Fixed(figures.TopSpeed, 1) << " units/s (over the ground " << Fixed(figures.TopGroundSpeed, 1)
         << "), farthest from the start " << Fixed(figures.FarthestFromStart, 0) << " units, resets "
         << figures.Resets << "\n";
    // Writes e.g. " (hull 40, turret 12)"; the closing parenthesis is added below only when some
    // part was dragged.
    text << "dragged " << figures.FramesDragged << " frames in " << figures.Drags << " grabs";
    for (const auto& [part, count] : figures.DraggedParts)
        text << (part == figures.DraggedParts.begin()->first ? " (" : ", ") << part << ' ' << count;
    text << (figures.DraggedParts.empty() ? "" : ")") << "; turret angle " << Fixed(figures.TurretMin, 2)
         << " .. " << Fixed(figures.TurretMax, 2) << " rad\n";
    text << "playground: " << figures.Shots << " shots; at the end " << figures.Props << " props, "
         << figures.Shells << " shells\n";
    if (figures.Violations == 0) {
        text << "no violations\n";
    } else {
        text << figures.Violations << " violations";
        // More violations than messages kept, i.e. over ViolationsListed, so the list is marked as
        // the first ones.
        if (static_cast<std::size_t>(figures.Violations) > figures.FirstViolations.size())
            text << " (the first " << figures.FirstViolations.size() << ")";
        text << ":\n";
        for (const std::string& line : figures.FirstViolations)
            text << "  " << line << "\n";
    }
    return text.str();
}
