// Run figures as JSON with nlohmann-json.
#include "app/RunStats.h"

#include "base/FileBytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

// Nearest-rank percentile on a copy, so the caller's order is kept. Rank is ceil(fraction x n),
// clamped to 1..n. Example: {5,1,3,2} sorts to {1,2,3,5}; 0.5 gives rank 2, which is 2; 0.95 gives
// ceil(3.8) = 4, which is 5; 0 is clamped to rank 1, the minimum. Empty input gives no value.
std::optional<double> Percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void TTimeSummary::Add(double ms) {
    ++Count_;
    Total_ += ms;
    // The first duration sets Max_ directly, so its starting value never shows.
    Max_ = Count_ == 1 ? ms : std::max(Max_, ms);
    // Until the sample is full, every duration is kept, in arrival order.
    if (Sample_.size() < SampleSize) {
        Sample_.push_back(ms);
        return;
    }
    // Keeps the new duration with probability SampleSize / Count_, in place of a random one.
    RandomState_ ^= RandomState_ << 13; // xorshift64
    RandomState_ ^= RandomState_ >> 7;
    RandomState_ ^= RandomState_ << 17;
    // Count_ already includes this duration, so slot falls in 0..Count_-1. Only slots below
    // SampleSize replace an entry.
    const std::uint64_t slot = RandomState_ % Count_;
    if (slot < SampleSize)
        Sample_[slot] = ms;
}

std::optional<double> TTimeSummary::Max() const {
    return Count_ > 0 ? std::optional<double>(Max_) : std::nullopt;
}

// Once more than SampleSize durations have been added, this reads the reservoir, so the result is
// an estimate over a subset.
std::optional<double> TTimeSummary::Percentile(double fraction) const {
    return ::Percentile(Sample_, fraction);
}

namespace {

// An absent value becomes JSON null rather than leaving the key out, so every listed key is always
// present.
nlohmann::json Optional(const std::optional<double>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

} // namespace

std::string StatsJson(const TRunStats& stats) {
    nlohmann::json json;
    json["frames"] = stats.Frames;
    json["load_ms"] = Optional(stats.LoadMs);
    json["load_steps_ms"] = nlohmann::json::array();
    for (const auto& [step, ms] : stats.LoadSteps)
        json["load_steps_ms"].push_back({step, ms});
    json["frame_ms"] = {{"median", Optional(stats.FrameMs.Percentile(0.5))},
                        {"p95", Optional(stats.FrameMs.Percentile(0.95))},
                        {"max", Optional(stats.FrameMs.Max())}};
    const double totalMs = stats.FrameMs.Total();
    // Frames per second over the summed frame time. Example: 120 frames in 2000 ms gives 60. This
    // is null when no time was recorded.
    json["fps"] = totalMs > 0 ? nlohmann::json(1000.0 * static_cast<double>(stats.FrameMs.Count()) / totalMs)
                              : nlohmann::json(nullptr);
    // pass_ms appears only when pass times exist; each entry is [name, median].
    if (!stats.PassTimes.empty()) {
        nlohmann::json& passes = json["pass_ms"] = nlohmann::json::array();
        for (const auto& [name, summary] : stats.PassTimes)
            passes.push_back({name, Optional(summary.Percentile(0.5))});
    }
    json["physics"] = {{"steps", stats.PhysicsStepMs.Count()},
                       {"step_ms_median", Optional(stats.PhysicsStepMs.Percentile(0.5))},
                       {"step_ms_p95", Optional(stats.PhysicsStepMs.Percentile(0.95))}};
    json["gl_renderer"] = stats.GLRenderer;
    json["terrain_triangles"] =
        stats.TerrainTriangles ? nlohmann::json(*stats.TerrainTriangles) : nlohmann::json(nullptr);
    json["windows"] = stats.Windows;
    json["camera"] = {{"rotation", {stats.CameraRotation.x, stats.CameraRotation.y, stats.CameraRotation.z}},
                      {"zoom", stats.CameraZoom}};
    json["paused"] = stats.PhysicsPaused;
    json["debug_draw"] = stats.DebugDraw;
    json["shadows"] = stats.Shadows;
    // The playground at the end: props and shells in the world, shells fired in the run.
    json["props"] = stats.Props;
    json["shells"] = stats.Shells;
    json["shots"] = stats.Shots;
    // The tank block and the trace are written only when present or nonempty.
    if (stats.Tank) {
        const TTankStats& tank = *stats.Tank;
        json["tank"] = {{"hull_matrix", tank.HullMatrix},
                        {"turret_current_angle", tank.TurretCurrentAngle},
                        {"turret_target_angle", tank.TurretTargetAngle},
                        {"left_speed", tank.LeftSpeed},
                        {"right_speed", tank.RightSpeed},
                        {"left_measured", tank.LeftMeasured},
                        {"right_measured", tank.RightMeasured}};
    }
    if (!stats.TankTrace.empty()) {
        nlohmann::json& trace = json["tank_trace"] = nlohmann::json::array();
        const auto vector = [](const TVector3f& v) { return nlohmann::json::array({v.x, v.y, v.z}); };
        for (const TTankSample& sample : stats.TankTrace)
            trace.push_back(
                {{"position", vector(sample.Position)},
                 {"velocity", vector(sample.Velocity)},
                 {"forward", vector(sample.Forward)},
                 {"turret", {sample.TurretCurrentAngle, sample.TurretTargetAngle}},
                 {"tracks", {sample.LeftSpeed, sample.RightSpeed}},
                 {"joint_separation", sample.JointSeparation},
                 {"track_contacts", sample.TrackContacts},
                 {"ground", sample.Ground ? nlohmann::json(*sample.Ground) : nlohmann::json(nullptr)},
                 {"dragged",
                  sample.Dragged.empty() ? nlohmann::json(nullptr) : nlohmann::json(sample.Dragged)}});
    }
    // The JSON is indented by two spaces and ends with a newline.
    return json.dump(2) + "\n";
}

void WriteStatsFile(const std::filesystem::path& path, const TRunStats& stats) {
    const std::string text = StatsJson(stats);
    WriteFileReplacing(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
