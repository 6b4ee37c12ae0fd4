// The user's settings (input device and its mapping, fullscreen, shadows) and the file
// "settings.dat" in the current working directory, a stream of tagged values:
//   Boolean FullScreen, Boolean Shadows, integer device kind (10 keyboard, 11 joystick),
//   and for a joystick: string device name, integers left track axis, right track axis,
//   turret left button, turret right button.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class TTaggedReader;

inline constexpr const char* KeyboardDeviceName = "Keyboard (no analog controls)";
inline constexpr const char* SettingsFileName = "settings.dat";
constexpr std::int32_t DeviceKindKeyboard = 10;
constexpr std::int32_t DeviceKindJoystick = 11;

struct TSettings {
    std::string InputDevice;            // KeyboardDeviceName or a joystick's name (8-bit code page)
    std::int32_t TrackLeftAxis = 0;     // joystick axis driving the left track
    std::int32_t TrackRightAxis = 0;    // joystick axis driving the right track
    std::int32_t TurretLeftButton = 0;  // button turning the turret towards decreasing angle
    std::int32_t TurretRightButton = 0; // button turning the turret towards increasing angle
    bool FullScreen = false;            // borderless at desktop size
    bool Shadows = false;               // stencil shadows
    // A mapping index of -1: nothing was selected in the dialog when the file was saved.
    // The four mapping fields keep their values when the keyboard is chosen.
};

// Fills `settings` from tagged values. Throws ETaggedReadError; the fields read before the
// error keep their new values. Bytes after the record are ignored.
void ReadSettings(TTaggedReader& reader, TSettings& settings);

// Fills `settings` from the file (a keyboard record leaves the mapping fields as they were).
// Throws ETaggedReadError naming the file and the byte offset.
void ReadSettingsFile(TSettings& settings, const std::filesystem::path& path = SettingsFileName);

// Writes the record. The file is replaced atomically: when the
// write fails the previous file stays as it was and EFileError is thrown.
void WriteSettingsFile(bool fullScreen, bool shadows, bool joystickChosen, const std::string& deviceName,
                       std::int32_t trackLeftAxis, std::int32_t trackRightAxis, std::int32_t turretLeftButton,
                       std::int32_t turretRightButton, const std::filesystem::path& path = SettingsFileName);

// Fullscreen off, shadows on, and the first joystick with axes 1, 3 and buttons 4, 5 (a known
// game controller: its sticks and shoulder buttons), or the keyboard (mapping fields
// unchanged) when no joystick is attached.
void DefaultSettings(TSettings& settings);
