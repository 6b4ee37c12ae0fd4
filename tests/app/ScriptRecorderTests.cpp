// The recorder: what it writes plays back to the same input, frame by frame, and a recording
// that cannot be written says so once instead of stopping the run.
#include "app/ScriptRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One frame's input as a scripted run would hand it over. Keys, joystick and the times carry over
// between frames in Replay, while Characters holds only what was typed before this frame.
struct TFrameInput {
    float ElapsedMs = 0, ControlDt = 0;
    TKeyTable Keys{};
    TRecordedJoystick Joystick;
    std::vector<int> Characters; // events before the frame
};

// Plays a script's commands the way a scripted run does: holds and joystick parts last until
// changed, times and events belong to their frame.
std::map<int, TFrameInput> Replay(const std::vector<TScriptCommand>& commands) {
    // Commands apply to `state` for the frame being built, and `finish` stores it once a later
    // frame's command arrives.
    std::map<int, TFrameInput> frames;
    TFrameInput state;
    int frame = 0;
    // Stores every frame up to `next` and starts the following one. Frame 0 is skipped because
    // scripts start at 1. A frame with no time command keeps -1, so a recorded frame whose time
    // line went missing fails the comparison below.
    const auto finish = [&](int next) {
        while (frame < next) {
            if (frame > 0)
                frames[frame] = state;
            ++frame;
            state.Characters.clear();
            // The -1 marks a frame that got no time of its own. Recorded times are always at least
            // 0, so -1 can only come from a missing line.
            state.ElapsedMs = state.ControlDt = -1;
        }
    };
    for (const TScriptCommand& command : commands) {
        finish(command.Frame);
        switch (command.Verb) {
        case TScriptVerb::Hold:
        case TScriptVerb::Release:
            for (int key : command.Keys)
                state.Keys[static_cast<std::size_t>(key)] = command.Verb == TScriptVerb::Hold;
            break;
        case TScriptVerb::Time:
            state.ElapsedMs = command.ElapsedMs;
            state.ControlDt = command.ControlDt;
            break;
        case TScriptVerb::Joystick:
            // A joystick line resizes and centres everything, so a device plugged in again starts
            // from zero.
            state.Joystick.Axes.assign(static_cast<std::size_t>(command.Axes), 0);
            state.Joystick.Buttons.assign(static_cast<std::size_t>(command.Buttons), false);
            state.Joystick.Hats.assign(static_cast<std::size_t>(command.Hats), 0);
            break;
        case TScriptVerb::Axis:
            // `at` throws if an axis arrives before a joystick line has given its count, or if its
            // index is past that count.
            state.Joystick.Axes.at(static_cast<std::size_t>(command.Index)) =
                static_cast<std::int16_t>(command.Value);
            break;
        case TScriptVerb::Button:
            state.Joystick.Buttons.at(static_cast<std::size_t>(command.Index)) = command.Value != 0;
            break;
        case TScriptVerb::Hat:
            state.Joystick.Hats.at(static_cast<std::size_t>(command.Index)) =
                static_cast<std::uint8_t>(command.Value);
            break;
        case TScriptVerb::Char:
            // Casting through unsigned char turns codes 128..255 back into the 0..255 ints the
            // test pushed. For example, '\xE9' becomes 233, not -23.
            state.Characters.push_back(static_cast<unsigned char>(command.Character));
            break;
        default:
            break;
        }
    }
    // The last frame has no later command to trigger its storing.
    finish(frame + 1);
    return frames;
}

fs::path TempFile(const char* name) {
    // The process id in the name keeps test processes that run at the same time from sharing a
    // file.
    return fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()) + ".script");
}

} // namespace

TEST(ScriptRecorder, RandomInputPlaysBackFrameForFrame) {
    // The fixed seed gives the same 400 frames on every run.
    std::mt19937 random(7);
    std::map<int, TFrameInput> recorded;
    const fs::path path = TempFile("recorder");
    {
        TScriptRecorder recorder(path);
        // Frame 1, then 3 axes, 4 buttons and 1 hat, matching the sizes assigned below. The name's
        // '#' and space must survive the script syntax.
        recorder.Joystick(1, "Pad #2", 3, 4, 1);
        TFrameInput input;
        input.Joystick.Axes.assign(3, 0);
        input.Joystick.Buttons.assign(4, false);
        input.Joystick.Hats.assign(1, 0);
        for (int frame = 1; frame <= 400; ++frame) {
            input.Characters.clear();
            if (random() % 7 == 0) {
                const int character = static_cast<int>(random() % 256);
                TScriptCommand typed;
                typed.Verb = TScriptVerb::Char;
                typed.Character = static_cast<char>(character);
                recorder.Event(frame, typed);
                input.Characters.push_back(character);
            }
            // Times as a real clock gives them: any float, not only round ones.
            input.ElapsedMs = std::uniform_real_distribution<float>(0.0f, 250.0f)(random);
            // The added 0.0137 keeps ControlDt from being an exact tenth of ElapsedMs, so both
            // floats must round-trip on their own.
            input.ControlDt = input.ElapsedMs / 10.0f + 0.0137f;
            if (random() % 5 == 0)
                input.Keys[random() % 256] ^= true;
            if (random() % 9 == 0)
                input.Joystick.Axes[random() % 3] =
                    static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
            if (random() % 11 == 0)
                input.Joystick.Buttons[random() % 4].flip();
            if (random() % 13 == 0)
                input.Joystick.Hats[0] = static_cast<std::uint8_t>(random() % 16);
            recorder.Frame(frame, input.ElapsedMs, input.ControlDt, input.Keys, input.Joystick);
            recorded[frame] = input;
        }
        // Finish runs before the file is read back, inside the recorder's scope.
        ASSERT_TRUE(recorder.Finish()) << recorder.Error();
    }
    const std::map<int, TFrameInput> replayed = Replay(ReadScriptFile(path));
    fs::remove(path);
    ASSERT_EQ(replayed.size(), recorded.size());
    for (const auto& [frame, input] : recorded) {
        const TFrameInput& again = replayed.at(frame);
        // These are exact float comparisons: the text written must read back to the identical
        // bits.
        ASSERT_EQ(again.ElapsedMs, input.ElapsedMs) << "frame " << frame;
        ASSERT_EQ(again.ControlDt, input.ControlDt) << "frame " << frame;
        ASSERT_EQ(again.Keys, input.Keys) << "frame " << frame;
        ASSERT_EQ(again.Joystick.Axes, input.Joystick.Axes) << "frame " << frame;
        ASSERT_EQ(again.Joystick.Buttons, input.Joystick.Buttons) << "frame " << frame;
        ASSERT_EQ(again.Joystick.Hats, input.Joystick.Hats) << "frame " << frame;
        ASSERT_EQ(again.Characters, input.Characters) << "frame " << frame;
    }
}

TEST(ScriptRecorder, AFileThatCannotBeWrittenIsReportedNotThrown) {
    // Opening fails without throwing. Good() turns false and Error() carries the message.
    TScriptRecorder folderMissing("/no/such/folder/run.script");
    EXPECT_FALSE(folderMissing.Good());
    EXPECT_NE(folderMissing.Error().find("/no/such/folder/run.script cannot be written"), std::string::npos)
        << folderMissing.Error();

    // A full disk: the lines are taken, the failure shows when they reach the device.
    TScriptRecorder full("/dev/full");
    // /dev/full opens, but every write to it fails. Lines may sit in a buffer first, so frames are
    // fed until Good() turns false or 2000 have been written.
    TKeyTable keys{};
    for (int frame = 1; frame <= 2000 && full.Good(); ++frame)
        full.Frame(frame, 12.0f, 1.2f, keys, {});
    // Finish returns false when the buffered lines could not reach the device.
    EXPECT_FALSE(full.Finish());
    EXPECT_NE(full.Error().find("/dev/full could not be written to the end"), std::string::npos)
        << full.Error();
}
