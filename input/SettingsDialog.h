// The settings dialog's logic, without any drawing: the device list (keyboard and every
// attached joystick), the four mapping lists, the two check boxes, the info label and what
// each of the three buttons writes and reads back. input/SettingsDialogView draws it.
#pragma once

#include "input/Settings.h"
#include "platform/Joystick.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TJoystickInfo {
    std::string Name; // as the joystick library names it, 8-bit code page
    std::int32_t NumAxes = 0;
    std::int32_t NumButtons = 0;
    std::int32_t NumHats = 0;
    // A known game controller's sticks and shoulder buttons: its ready mapping.
    std::optional<TControllerLayout> Layout;
};

// A drop-down list that cannot be typed into: its entries and the selected one.
struct TDropDownList {
    std::vector<std::string> Items;
    int ItemIndex = -1; // -1: nothing selected
    bool Enabled = true;

    // Selecting an entry beyond the list's end (or a negative one) leaves nothing selected.
    void Select(int index);
    void Clear();
    // The displayed text: the selected entry, or empty.
    std::string Text() const;
};

enum class TModalResult { None, Ok, Cancel };

class TSettingsDialog {
public:
    std::vector<TJoystickInfo> JoystickInfos; // element i is joystick index i, device entry i + 1

    TDropDownList ComboBoxInputDevice;
    TDropDownList ComboBoxTrackLeft;
    TDropDownList ComboBoxTrackRight;
    TDropDownList ComboBoxTurretLeft;
    TDropDownList ComboBoxTurretRight;
    std::string LabelInputDeviceInfo = "NumAxes = x, NumButtons = y, NumHats = z";
    bool CheckBoxVideoFullScreen = false;
    bool CheckBoxVideoShadows = false;

    // Set by the buttons (before their work is done, so that the dialog closes with it even
    // when the work fails) and by closing the window.
    TModalResult ModalResult = TModalResult::None;

    // Where the buttons write and read the settings.
    std::filesystem::path SettingsPath = SettingsFileName;
    // The settings the dialog shows and changes: "Save and run" reads the file back into
    // them, "Reset settings" puts the defaults there.
    TSettings Settings;

    // Lists the keyboard and every attached joystick with its counts (the joystick library
    // runs only for this), then selects the keyboard.
    void FormCreate();
    // Shows Settings in the controls. A saved joystick that is not attached gets one warning
    // box, and the controls are left as they were.
    void ShowSettingsInDialog();
    // Refills the mapping lists for the selected device.
    void ComboBoxInputDeviceChange();

    // "Save and run" (result OK): writes the file from the controls and reads it back into
    // Settings. "Reset settings": the defaults into Settings and the controls; the dialog
    // stays open. "Save and quit" (result Cancel): writes the file.
    // Write and read errors propagate (EFileError, ETaggedReadError) and leave the result
    // None: the dialog stays open with the controls as they were.
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

    // The window's close button: Cancel, nothing written.
    void CloseWindow();

    // The user picked a device entry.
    void ChooseInputDevice(int index);

private:
    void WriteFromControls();
};

// Device names are looked up with letter case ignored (Windows-1252 letters).
bool SameTextIgnoringCase(const std::string& a, const std::string& b);
