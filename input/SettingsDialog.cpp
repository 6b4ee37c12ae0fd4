// The settings dialog's logic.
#include "input/SettingsDialog.h"

#include "platform/Joystick.h"
#include "platform/MessageBox.h"

// Implements the dialog model. FormCreate lists the keyboard at entry 0 and joystick i at entry i
// + 1, caching each joystick's counts and layout in JoystickInfos. ComboBoxInputDeviceChange
// rebuilds the four mapping lists from the selected entry, and ShowSettingsInDialog copies
// Settings into the controls. The button handlers write the lists' ItemIndex values back through
// WriteSettingsFile. Every selection passes through TDropDownList::Select, which turns an
// out-of-range index into -1, so a mapping beyond the device's counts is saved as -1.
void TDropDownList::Select(int index) {
    ItemIndex = index >= 0 && index < static_cast<int>(Items.size()) ? index : -1;
}

void TDropDownList::Clear() {
    Items.clear();
    ItemIndex = -1;
}

std::string TDropDownList::Text() const {
    // Select keeps ItemIndex inside Items or at -1, so indexing is in range as long as Items is
    // only changed through Clear or followed by Select.
    return ItemIndex >= 0 ? Items[ItemIndex] : std::string();
}

namespace {

// Windows-1252 lower case: ASCII, the Latin-1 letters and the code page's S, OE, Z and Y
// with diacritics.
unsigned char LowerCase(unsigned char c) {
    // Upper-case letters move up by 0x20, for example 'A' (0x41) becomes 'a' (0x61). The four
    // code-page letters outside these ranges are paired by the switch below.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A:
        return 0x9A; // S caron
    case 0x8C:
        return 0x9C; // OE
    case 0x8E:
        return 0x9E; // Z caron
    case 0x9F:
        return 0xFF; // Y diaeresis
    default:
        return c;
    }
}

// Returns the first match, so of two names differing only in case the earlier entry wins. Returns
// -1 when nothing matches.
int IndexIgnoringCase(const std::vector<std::string>& items, const std::string& text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (SameTextIgnoringCase(items[i], text))
            return static_cast<int>(i);
    return -1;
}

// Entries are numbered from 0, so entry i stands for axis or button i, and that index is what gets
// saved. For example, count 4 gives "Axis 0" to "Axis 3".
void FillNumbered(TDropDownList& list, const char* prefix, int count) {
    for (int i = 0; i < count; ++i)
        list.Items.push_back(prefix + std::to_string(i));
}

} // namespace

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    // Strings of different byte length never match. Comparing byte by byte is enough because the
    // code page uses one byte per character.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerCase(static_cast<unsigned char>(a[i])) != LowerCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void TSettingsDialog::FormCreate() {
    ComboBoxInputDevice.Clear();
    ComboBoxInputDevice.Items.push_back(KeyboardDeviceName);
    JoystickInit();
    const int count = JoystickCount();
    // assign resizes the vector and resets every entry, so counts from an earlier FormCreate do
    // not linger.
    JoystickInfos.assign(count, TJoystickInfo());
    for (int i = 0; i < count; ++i) {
        TJoystickInfo& info = JoystickInfos[i];
        info.Name = JoystickName(i);
        // A joystick that cannot be opened is still listed, with no axes, buttons or hats.
        if (TJoystick* joystick = JoystickOpen(i)) {
            info.NumAxes = JoystickNumAxes(joystick);
            info.NumButtons = JoystickNumButtons(joystick);
            info.NumHats = JoystickNumHats(joystick);
            JoystickClose(joystick);
        }
        info.Layout = ControllerLayout(i);
        ComboBoxInputDevice.Items.push_back(info.Name);
    }
    // The library is shut down before the lists are used. Later handlers rely only on the cached
    // JoystickInfos.
    JoystickQuit();
    ComboBoxInputDevice.Select(0);
    ComboBoxInputDeviceChange();
}

void TSettingsDialog::ComboBoxInputDeviceChange() {
    TDropDownList* lists[] = {&ComboBoxTrackLeft, &ComboBoxTrackRight, &ComboBoxTurretLeft,
                              &ComboBoxTurretRight};
    // Clearing also sets every ItemIndex to -1. A default picked below that lies beyond the
    // device's counts therefore leaves that list unselected.
    for (TDropDownList* list : lists)
        list->Clear();
    const int entry = ComboBoxInputDevice.ItemIndex;
    // Entry 0 (keyboard), -1 (nothing selected) and an entry with no cached info all fall through
    // to the keyboard branch.
    if (entry > 0 && entry - 1 < static_cast<int>(JoystickInfos.size())) {
        const TJoystickInfo& info = JoystickInfos[entry - 1];
        for (TDropDownList* list : lists)
            list->Enabled = true;
        LabelInputDeviceInfo = "NumAxes = " + std::to_string(info.NumAxes) +
                               ", NumButtons = " + std::to_string(info.NumButtons) +
                               ", NumHats = " + std::to_string(info.NumHats);
        FillNumbered(ComboBoxTrackLeft, "Axis ", info.NumAxes);
        // Select(1) and Select(3) need at least 2 and 4 axes. For example, a 2-axis joystick gets
        // left track axis 1 and no right track axis.
        ComboBoxTrackLeft.Select(1);
        FillNumbered(ComboBoxTrackRight, "Axis ", info.NumAxes);
        ComboBoxTrackRight.Select(3);
        FillNumbered(ComboBoxTurretLeft, "Button ", info.NumButtons);
        FillNumbered(ComboBoxTurretRight, "Button ", info.NumButtons);
        // Fewer than 5 buttons picks buttons 1 and 2, otherwise 4 and 5. Any of these beyond the
        // count stays unselected.
        if (info.NumButtons < 5) {
            ComboBoxTurretLeft.Select(1);
            ComboBoxTurretRight.Select(2);
        } else {
            ComboBoxTurretLeft.Select(4);
            ComboBoxTurretRight.Select(5);
        }
        // A pad SDL knows: the sticks drive the tracks, the shoulder buttons turn the turret.
        if (info.Layout) {
            ComboBoxTrackLeft.Select(info.Layout->LeftStickY);
            ComboBoxTrackRight.Select(info.Layout->RightStickY);
            ComboBoxTurretLeft.Select(info.Layout->LeftShoulder);
            ComboBoxTurretRight.Select(info.Layout->RightShoulder);
        }
        return;
    }
    // Keyboard: the entries only caption the keys; the lists cannot be changed.
    LabelInputDeviceInfo = "-";
    ComboBoxTrackLeft.Items = {"Insert/Delete"};
    ComboBoxTrackRight.Items = {"Page up/Down"};
    ComboBoxTurretLeft.Items = {"Home"};
    ComboBoxTurretRight.Items = {"End"};
    // Disabled lists cannot be opened in the view. Selecting entry 0 makes Text return each
    // caption.
    for (TDropDownList* list : lists) {
        list->Enabled = false;
        list->Select(0);
    }
}

void TSettingsDialog::ShowSettingsInDialog() {
    CheckBoxVideoFullScreen = Settings.FullScreen;
    CheckBoxVideoShadows = Settings.Shadows;
    const int found = IndexIgnoringCase(ComboBoxInputDevice.Items, Settings.InputDevice);
    // On this path only the device and mapping controls stay as they were; the two check boxes
    // were already set above.
    if (found < 0) {
        ShowMessageBox("Error",
                       "Input device \"" + Settings.InputDevice +
                           "\" not found! (Maybe disconnected since last use?)",
                       TMessageBoxKind::Error);
        return;
    }
    ComboBoxInputDevice.Select(Settings.InputDevice != KeyboardDeviceName ? found : 0);
    ComboBoxInputDeviceChange();
    // Only for a joystick does the saved mapping replace the defaults ComboBoxInputDeviceChange
    // just picked. A saved index beyond this device's counts becomes unselected.
    if (ComboBoxInputDevice.ItemIndex > 0) {
        ComboBoxTrackLeft.Select(Settings.TrackLeftAxis);
        ComboBoxTrackRight.Select(Settings.TrackRightAxis);
        ComboBoxTurretLeft.Select(Settings.TurretLeftButton);
        ComboBoxTurretRight.Select(Settings.TurretRightButton);
    }
}

void TSettingsDialog::WriteFromControls() {
    // A joystick counts as chosen exactly when an entry above 0 is selected. For the keyboard no
    // mapping is written, so the captions' index 0 never reaches the file.
    WriteSettingsFile(CheckBoxVideoFullScreen, CheckBoxVideoShadows, ComboBoxInputDevice.ItemIndex > 0,
                      ComboBoxInputDevice.Text(), ComboBoxTrackLeft.ItemIndex, ComboBoxTrackRight.ItemIndex,
                      ComboBoxTurretLeft.ItemIndex, ComboBoxTurretRight.ItemIndex, SettingsPath);
}

// The result is set only once the file is written (and read back): after a failed write the
// dialog stays open with the user's choices, so the main window never runs on settings that
// were not saved, and "Save and quit" does not end as if it had saved.
void TSettingsDialog::BitBtn1Click() {
    WriteFromControls();
    // Reading the file back leaves Settings holding exactly what was saved, -1 mappings included.
    // If the write throws, neither this line nor the result runs.
    ReadSettingsFile(Settings, SettingsPath);
    ModalResult = TModalResult::Ok;
}

void TSettingsDialog::BitBtn2Click() {
    // DefaultSettings probes the joystick library on its own while JoystickInfos stays as
    // FormCreate left it. A default joystick that is not in the device list therefore triggers
    // ShowSettingsInDialog's warning.
    DefaultSettings(Settings);
    ShowSettingsInDialog();
}

void TSettingsDialog::BitBtn3Click() {
    WriteFromControls();
    // Nothing is read back: the file holds the choices and Settings is left unchanged.
    ModalResult = TModalResult::Cancel;
}

void TSettingsDialog::CloseWindow() {
    ModalResult = TModalResult::Cancel;
}

void TSettingsDialog::ChooseInputDevice(int index) {
    // Re-picking the selected entry is ignored, so the user's mapping choices are not reset to the
    // device defaults.
    if (index == ComboBoxInputDevice.ItemIndex)
        return;
    ComboBoxInputDevice.Select(index);
    ComboBoxInputDeviceChange();
}
