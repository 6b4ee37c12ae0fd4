// "settings.dat": the documented example files byte for byte, the reading rules, and the
// defaults with and without a (virtual) joystick.
#include "input/Settings.h"

#include "assets/TaggedValues.h"
#include "base/FileBytes.h"
#include "platform/Joystick.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The folder name carries the process id, so two test processes running at once get separate
// folders; TearDown removes the folder with everything in it.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder = fs::temp_directory_path() / ("vorkatt-settings-" + std::to_string(::getpid()));
        fs::create_directories(Folder);
        File = Folder / "settings.dat";
    }
    void TearDown() override { fs::remove_all(Folder); }
    // Store puts raw bytes on disk, so a test can hand ReadSettingsFile files that
    // WriteSettingsFile never produces, such as cut-short or oddly tagged ones.
    void Store(const Bytes& bytes) { WriteFileReplacing(File, bytes); }

    fs::path Folder, File;
    // One TSettings is reused across reads in a test; a read sets only the fields its file holds,
    // and several assertions depend on the values left behind.
    TSettings Settings; // what the file is read into
};

// Both files are compared whole against what WriteSettingsFile produces, so any change in the
// format breaks these tests; PadFile is the output for a joystick named Pad with axes 1, 3 and
// buttons 4, 5.
const Bytes KeyboardFile = {0x08, 0x09, 0x02, 0x0A};
const Bytes PadFile = {0x09, 0x09, 0x02, 0x0B, 0x06, 0x03, 0x50, 0x61, 0x64,
                       0x02, 0x01, 0x02, 0x03, 0x02, 0x04, 0x02, 0x05};

} // namespace

TEST_F(SettingsFileTest, ExampleFilesAreWrittenByteForByte) {
    // With the third argument false, the name and the four indices are left out, so "ignored" and
    // the 7s leave no trace in the four bytes.
    WriteSettingsFile(false, true, false, "ignored", 7, 7, 7, 7, File);
    EXPECT_EQ(ReadFileBytes(File), KeyboardFile);
    WriteSettingsFile(true, true, true, "Pad", 1, 3, 4, 5, File);
    EXPECT_EQ(ReadFileBytes(File), PadFile);
}

TEST_F(SettingsFileTest, ExampleFilesReadBack) {
    Store(PadFile);
    ReadSettingsFile(Settings, File);
    EXPECT_EQ(Settings.InputDevice, "Pad");
    EXPECT_TRUE(Settings.FullScreen);
    EXPECT_TRUE(Settings.Shadows);
    EXPECT_EQ(Settings.TrackLeftAxis, 1);
    EXPECT_EQ(Settings.TrackRightAxis, 3);
    EXPECT_EQ(Settings.TurretLeftButton, 4);
    EXPECT_EQ(Settings.TurretRightButton, 5);

    // A keyboard file after a joystick file keeps the joystick's mapping.
    Store(KeyboardFile);
    ReadSettingsFile(Settings, File);
    EXPECT_EQ(Settings.InputDevice, KeyboardDeviceName);
    EXPECT_FALSE(Settings.FullScreen);
    EXPECT_EQ(Settings.TrackRightAxis, 3);
    EXPECT_EQ(Settings.TurretRightButton, 5);
}

TEST_F(SettingsFileTest, ReadingRules) {
    // Any first byte but 0x09 is false; any kind but 10 is a joystick record; -1 survives;
    // bytes after the record are ignored.
    Store({0x01, 0x09, 0x02, 0x0C, 0x06, 0x01, 'J', 0x02, 0xFF, 0x02, 0x00, 0x03, 0x00, 0x01, 0x02, 0x02,
           0xAA});
    ReadSettingsFile(Settings, File);
    EXPECT_FALSE(Settings.FullScreen);
    EXPECT_EQ(Settings.InputDevice, "J");
    EXPECT_EQ(Settings.TrackLeftAxis, -1);
    // 256 does not fit in one byte, so the reader must accept integers wider than a byte.
    EXPECT_EQ(Settings.TurretLeftButton, 256);
}

TEST_F(SettingsFileTest, LongAndNonAsciiNamesRoundTrip) {
    for (const std::string& name : {std::string(256, 'N'), std::string("Jo\xFF stick \x80")}) {
        WriteSettingsFile(false, false, true, name, -1, 2, 3, -1, File);
        const Bytes bytes = ReadFileBytes(File);
        EXPECT_EQ(bytes[3], 0x0B);
        EXPECT_EQ(bytes[4], name.size() == 256 ? 0x0C : 0x14);
        // Resetting before each read keeps the round trip from passing on values left by the
        // previous name.
        Settings = TSettings();
        ReadSettingsFile(Settings, File);
        EXPECT_EQ(Settings.InputDevice, name);
        EXPECT_EQ(Settings.TrackLeftAxis, -1);
        EXPECT_EQ(Settings.TurretRightButton, -1);
        EXPECT_EQ(bytes[bytes.size() - 2], 0x02); // -1 is 02 FF
        EXPECT_EQ(bytes.back(), 0xFF);
    }
}

TEST_F(SettingsFileTest, ReadErrorNamesTheFileAndOffsetAndKeepsEarlierFields) {
    Store({0x09, 0x09, 0x02, 0x0B, 0x06, 0x03, 'P', 'a', 'd', 0x02, 0x01, 0x06});
    try {
        ReadSettingsFile(Settings, File);
        FAIL() << "no read error";
    } catch (const ETaggedReadError& error) {
        // The offset counts from 0, so the twelve-byte file's last byte, the 0x06, is byte 11; the
        // message names the file by its base name, not its full path.
        EXPECT_EQ(error.Offset, 11u);
        EXPECT_EQ(std::string(error.what()), "settings.dat: expected an integer at byte 11, found tag 0x06");
    }
    // The name and TrackLeftAxis were read before the bad byte, so they stay set after the throw.
    EXPECT_EQ(Settings.InputDevice, "Pad");
    EXPECT_EQ(Settings.TrackLeftAxis, 1);

    // A file cut short after two bytes and a file that does not exist both raise ETaggedReadError.
    Store({0x09, 0x09});
    EXPECT_THROW(ReadSettingsFile(Settings, File), ETaggedReadError);
    fs::remove(File);
    EXPECT_THROW(ReadSettingsFile(Settings, File), ETaggedReadError);
}

// Keeps the joystick subsystem (and so the virtual devices) alive across DefaultSettings,
// which starts and stops it itself.
class DefaultSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(JoystickInit()); }
    void TearDown() override { JoystickQuit(); }
    TSettings Settings;
};

TEST_F(DefaultSettingsTest, NoJoystickSelectsTheKeyboardAndKeepsTheMapping) {
    // A virtual device left attached by an earlier test would be picked by DefaultSettings, so the
    // count is checked first.
    ASSERT_EQ(JoystickCount(), 0);
    Settings.TrackLeftAxis = 6;
    Settings.FullScreen = true;
    DefaultSettings(Settings);
    EXPECT_EQ(Settings.InputDevice, KeyboardDeviceName);
    // TrackLeftAxis 6 surviving shows that without a joystick the mapping is left alone, while the
    // device name and video flags are reset.
    EXPECT_EQ(Settings.TrackLeftAxis, 6);
    EXPECT_FALSE(Settings.FullScreen);
    EXPECT_TRUE(Settings.Shadows);
}

TEST_F(DefaultSettingsTest, FirstJoystickWithAxesOneThreeAndButtonsFourFive) {
    const int index = JoystickAttachVirtual("Vorkatt Test Pad", 4, 12, 1);
    ASSERT_GE(index, 0);
    DefaultSettings(Settings);
    EXPECT_EQ(Settings.InputDevice, "Vorkatt Test Pad");
    EXPECT_EQ(Settings.TrackLeftAxis, 1);
    EXPECT_EQ(Settings.TrackRightAxis, 3);
    EXPECT_EQ(Settings.TurretLeftButton, 4);
    EXPECT_EQ(Settings.TurretRightButton, 5);
    // TearDown only quits the subsystem, so the pad is detached here to leave no device for tests
    // that expect none.
    JoystickDetachVirtual(index);
}
