// The settings dialog's logic with SDL virtual joysticks: device list, mapping lists and
// their selections, enabled state, info label, and what each button writes and reads back.
#include "input/SettingsDialog.h"

#include "base/FileBytes.h"
#include "platform/Joystick.h"
#include "support/AssetFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Holding the subsystem keeps the virtual joysticks attached while the dialog starts
        // and stops it.
        ASSERT_TRUE(JoystickInit());
        Dialog.SettingsPath = Folder / "settings.dat";
    }
    void TearDown() override {
        while (JoystickCount() > 0)
            JoystickDetachVirtual(0);
        JoystickQuit();
    }
    void Attach(const std::string& name, int axes, int buttons, int hats = 0) {
        ASSERT_GE(JoystickAttachVirtual(name, axes, buttons, hats), 0);
    }
    void ExpectSelections(int left, int right, int turretLeft, int turretRight) {
        EXPECT_EQ(Dialog.ComboBoxTrackLeft.ItemIndex, left);
        EXPECT_EQ(Dialog.ComboBoxTrackRight.ItemIndex, right);
        EXPECT_EQ(Dialog.ComboBoxTurretLeft.ItemIndex, turretLeft);
        EXPECT_EQ(Dialog.ComboBoxTurretRight.ItemIndex, turretRight);
    }
    void ExpectKeyboardCaptions() {
        EXPECT_EQ(Dialog.ComboBoxInputDevice.ItemIndex, 0);
        EXPECT_EQ(Dialog.LabelInputDeviceInfo, "-");
        EXPECT_EQ(Dialog.ComboBoxTrackLeft.Items, std::vector<std::string>{"Insert/Delete"});
        EXPECT_EQ(Dialog.ComboBoxTrackRight.Items, std::vector<std::string>{"Page up/Down"});
        EXPECT_EQ(Dialog.ComboBoxTurretLeft.Items, std::vector<std::string>{"Home"});
        EXPECT_EQ(Dialog.ComboBoxTurretRight.Items, std::vector<std::string>{"End"});
        ExpectSelections(0, 0, 0, 0);
        for (const TDropDownList* list : {&Dialog.ComboBoxTrackLeft, &Dialog.ComboBoxTrackRight,
                                          &Dialog.ComboBoxTurretLeft, &Dialog.ComboBoxTurretRight})
            EXPECT_FALSE(list->Enabled);
    }

    TScratchFolder Scratch;
    const fs::path& Folder = Scratch.Path;
    TSettingsDialog Dialog;
    TSettings& Settings = Dialog.Settings; // what the dialog shows and the buttons change
};

} // namespace

TEST_F(SettingsDialogTest, NoJoystickOffersTheKeyboardAndSavesTheFourByteFile) {
    DefaultSettings(Settings);
    Dialog.FormCreate();
    Dialog.ShowSettingsInDialog();
    EXPECT_EQ(Dialog.ComboBoxInputDevice.Items, std::vector<std::string>{KeyboardDeviceName});
    ExpectKeyboardCaptions();
    EXPECT_FALSE(Dialog.CheckBoxVideoFullScreen);
    EXPECT_TRUE(Dialog.CheckBoxVideoShadows);

    Settings.Shadows = false; // "Save and run" reads the file back into Settings
    Dialog.BitBtn1Click();
    EXPECT_EQ(Dialog.ModalResult, TModalResult::Ok);
    EXPECT_EQ(ReadFileBytes(Dialog.SettingsPath), (Bytes{0x08, 0x09, 0x02, 0x0A}));
    EXPECT_TRUE(Settings.Shadows);
    EXPECT_EQ(Settings.InputDevice, KeyboardDeviceName);
}

TEST_F(SettingsDialogTest, JoystickListsFollowItsCounts) {
    struct TCase {
        int Axes, Buttons, Hats;
        int Left, Right, TurretLeft, TurretRight;
    };
    // Two axes: no axis 3 for the right track. Fewer than five buttons: buttons 1 and 2.
    const TCase cases[] = {
        {2, 4, 0, 1, -1, 1, 2}, {4, 12, 1, 1, 3, 4, 5}, {6, 5, 2, 1, 3, 4, -1}, {0, 0, 0, -1, -1, -1, -1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Axes) + " axes, " + std::to_string(c.Buttons) + " buttons");
        Attach("Pad", c.Axes, c.Buttons, c.Hats);
        Dialog.FormCreate();
        ASSERT_EQ(Dialog.ComboBoxInputDevice.Items.size(), 2u);
        EXPECT_EQ(Dialog.ComboBoxInputDevice.Items[1], "Pad");
        Dialog.ChooseInputDevice(1);
        EXPECT_EQ(Dialog.LabelInputDeviceInfo, "NumAxes = " + std::to_string(c.Axes) +
                                                   ", NumButtons = " + std::to_string(c.Buttons) +
                                                   ", NumHats = " + std::to_string(c.Hats));
        EXPECT_EQ(Dialog.ComboBoxTrackRight.Items.size(), static_cast<std::size_t>(c.Axes));
        if (c.Buttons > 0) {
            EXPECT_EQ(Dialog.ComboBoxTurretLeft.Items.back(), "Button " + std::to_string(c.Buttons - 1));
        }
        EXPECT_TRUE(Dialog.ComboBoxTrackLeft.Enabled);
        ExpectSelections(c.Left, c.Right, c.TurretLeft, c.TurretRight);
        Dialog.ChooseInputDevice(0);
        ExpectKeyboardCaptions();
        JoystickDetachVirtual(0);
    }
}

// A pad SDL's controller database knows comes with its sticks and shoulders mapped, in the
// dialog and in the defaults; a plain joystick with the same counts keeps the usual mapping.
// SDL lays a virtual controller out in the standard pad's order: left stick y is axis 1, right
// stick y axis 3, the shoulders buttons 9 and 10.
TEST_F(SettingsDialogTest, KnownGameControllerComesWithItsStickAndShoulderMapping) {
    ASSERT_GE(JoystickAttachVirtualController("Vorkatt Test Controller"), 0);
    Attach("Plain Stick", 6, 15);
    Dialog.FormCreate();
    ASSERT_EQ(Dialog.JoystickInfos.size(), 2u);
    ASSERT_TRUE(Dialog.JoystickInfos[0].Layout.has_value());
    EXPECT_FALSE(Dialog.JoystickInfos[1].Layout.has_value());
    Dialog.ChooseInputDevice(1);
    ExpectSelections(1, 3, 9, 10);
    Dialog.ChooseInputDevice(2);
    ExpectSelections(1, 3, 4, 5);

    DefaultSettings(Settings);
    EXPECT_EQ(Settings.InputDevice, "Vorkatt Test Controller");
    EXPECT_EQ(Settings.TurretLeftButton, 9);
    EXPECT_EQ(Settings.TurretRightButton, 10);
    Dialog.ChooseInputDevice(1);
    Dialog.BitBtn1Click(); // the file holds plain indices: nothing new in its format
    EXPECT_EQ(Settings.TrackLeftAxis, 1);
    EXPECT_EQ(Settings.TrackRightAxis, 3);
    EXPECT_EQ(Settings.TurretLeftButton, 9);
    EXPECT_EQ(Settings.TurretRightButton, 10);
}

TEST_F(SettingsDialogTest, TwoAxesSaveMinusOneForTheRightTrack) {
    Attach("Pad", 2, 4);
    Dialog.FormCreate();
    Dialog.ChooseInputDevice(1);
    Dialog.CheckBoxVideoFullScreen = true;
    Dialog.CheckBoxVideoShadows = true;
    Dialog.BitBtn1Click();
    EXPECT_EQ(ReadFileBytes(Dialog.SettingsPath), (Bytes{0x09, 0x09, 0x02, 0x0B, 0x06, 0x03, 'P', 'a', 'd',
                                                         0x02, 0x01, 0x02, 0xFF, 0x02, 0x01, 0x02, 0x02}));
    EXPECT_EQ(Settings.InputDevice, "Pad");
    EXPECT_EQ(Settings.TrackRightAxis, -1);
    EXPECT_TRUE(Settings.FullScreen);
}

TEST_F(SettingsDialogTest, SavedNameDifferingOnlyInLetterCaseIsSelectedWithItsMapping) {
    Attach("Keyboard-like", 1, 1);
    Attach("Pad \xC9lan", 4, 8); // capital E acute
    Dialog.FormCreate();
    Settings.InputDevice = "PAD \xE9LAN";
    Settings.TrackLeftAxis = 0;
    Settings.TrackRightAxis = 2;
    Settings.TurretLeftButton = 7;
    Settings.TurretRightButton = 6;
    Settings.FullScreen = true;
    Dialog.ShowSettingsInDialog();
    EXPECT_EQ(Dialog.ComboBoxInputDevice.ItemIndex, 2);
    EXPECT_EQ(Dialog.ComboBoxInputDevice.Text(), "Pad \xC9lan"); // saving stores the attached name
    ExpectSelections(0, 2, 7, 6);
    EXPECT_TRUE(Dialog.CheckBoxVideoFullScreen);
}

TEST_F(SettingsDialogTest, SavedDeviceNotAttachedWarnsOnceAndLeavesTheKeyboard) {
    Attach("Pad", 4, 8);
    Dialog.FormCreate();
    Settings.InputDevice = "Gone";
    Settings.Shadows = true;
    ::testing::internal::CaptureStderr();
    Dialog.ShowSettingsInDialog();
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "Error: Input device \"Gone\" not found! (Maybe disconnected since last use?)\n");
    ExpectKeyboardCaptions();
    EXPECT_TRUE(Dialog.CheckBoxVideoShadows);

    Dialog.BitBtn3Click();
    EXPECT_EQ(Dialog.ModalResult, TModalResult::Cancel);
    EXPECT_EQ(ReadFileBytes(Dialog.SettingsPath), (Bytes{0x08, 0x09, 0x02, 0x0A}));
    EXPECT_EQ(Settings.InputDevice, "Gone"); // "Save and quit" does not read back
}

TEST_F(SettingsDialogTest, ResetWithFewerThanSixButtonsLeavesTurretRightUnselected) {
    Attach("Small pad", 4, 5);
    Dialog.FormCreate();
    Settings.FullScreen = true;
    Settings.Shadows = false;
    Dialog.ShowSettingsInDialog(); // keyboard in the settings
    Dialog.BitBtn2Click();
    EXPECT_EQ(Dialog.ModalResult, TModalResult::None); // the dialog stays open
    EXPECT_EQ(Settings.InputDevice, "Small pad");
    EXPECT_FALSE(Dialog.CheckBoxVideoFullScreen);
    EXPECT_TRUE(Dialog.CheckBoxVideoShadows);
    EXPECT_EQ(Dialog.ComboBoxInputDevice.ItemIndex, 1);
    ExpectSelections(1, 3, 4, -1);
    EXPECT_FALSE(fs::exists(Dialog.SettingsPath));
}

TEST_F(SettingsDialogTest, ClosingTheWindowWritesNothing) {
    Dialog.FormCreate();
    Dialog.CloseWindow();
    EXPECT_EQ(Dialog.ModalResult, TModalResult::Cancel);
    EXPECT_FALSE(fs::exists(Dialog.SettingsPath));
}

TEST_F(SettingsDialogTest, FailedWriteKeepsTheDialogOpenWithTheUsersChoices) {
    // Neither button may close the dialog on settings that were not saved: "Save and run"
    // would start the main window on them, "Save and quit" would end as if it had saved.
    Dialog.FormCreate();
    // A folder the write cannot make (a file stands where it would be): saving now makes a
    // missing settings folder, so a merely missing one no longer fails.
    std::ofstream(Folder / "a file") << "x";
    Dialog.SettingsPath = Folder / "a file" / "settings.dat";
    Settings.InputDevice = "Before";
    Dialog.CheckBoxVideoFullScreen = true;
    Dialog.CheckBoxVideoShadows = false;
    for (void (TSettingsDialog::*button)() :
         {&TSettingsDialog::BitBtn1Click, &TSettingsDialog::BitBtn3Click}) {
        EXPECT_THROW((Dialog.*button)(), EFileError);
        EXPECT_EQ(Dialog.ModalResult, TModalResult::None);
        EXPECT_EQ(Settings.InputDevice, "Before");
        EXPECT_TRUE(Dialog.CheckBoxVideoFullScreen);
        EXPECT_FALSE(Dialog.CheckBoxVideoShadows);
        ExpectKeyboardCaptions();
    }
    // Once the folder can be there, the same click saves and closes.
    fs::remove(Folder / "a file");
    Dialog.BitBtn1Click();
    EXPECT_EQ(Dialog.ModalResult, TModalResult::Ok);
    EXPECT_TRUE(Settings.FullScreen);
}
