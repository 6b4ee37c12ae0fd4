// The settings record and "settings.dat".
#include "input/Settings.h"

#include "assets/TaggedValues.h"
#include "base/FileBytes.h"
#include "platform/Joystick.h"

// Reads, writes and defaults the settings record. ReadSettings takes the tagged values in the same
// order WriteSettingsFile writes them: two booleans, the device kind, and for a joystick its name
// and four mapping integers. ReadSettingsFile opens a tagged file reader on the path and hands it
// to ReadSettings. DefaultSettings starts the joystick library only to inspect the first joystick,
// then shuts it down again.
void ReadSettings(TTaggedReader& reader, TSettings& settings) {
    settings.FullScreen = reader.ReadBoolean();
    settings.Shadows = reader.ReadBoolean();
    const std::int32_t kind = reader.ReadInteger();
    if (kind == DeviceKindKeyboard) {
        settings.InputDevice = KeyboardDeviceName;
        return;
    }
    // Every other kind value is a joystick record, not only 11.
    settings.InputDevice = reader.ReadString();
    // The four integers come in the order WriteSettingsFile writes them: left axis, right axis,
    // left button, right button. If either side changes order alone, saved controls are swapped
    // without any error.
    settings.TrackLeftAxis = reader.ReadInteger();
    settings.TrackRightAxis = reader.ReadInteger();
    settings.TurretLeftButton = reader.ReadInteger();
    settings.TurretRightButton = reader.ReadInteger();
}

void ReadSettingsFile(TSettings& settings, const std::filesystem::path& path) {
    TTaggedFileReader reader(path);
    ReadSettings(reader, settings);
}

void WriteSettingsFile(bool fullScreen, bool shadows, bool joystickChosen, const std::string& deviceName,
                       std::int32_t trackLeftAxis, std::int32_t trackRightAxis, std::int32_t turretLeftButton,
                       std::int32_t turretRightButton, const std::filesystem::path& path) {
    TTaggedWriter writer;
    writer.WriteBoolean(fullScreen);
    writer.WriteBoolean(shadows);
    if (joystickChosen) {
        writer.WriteInteger(DeviceKindJoystick);
        writer.WriteString(deviceName);
        writer.WriteInteger(trackLeftAxis);
        writer.WriteInteger(trackRightAxis);
        writer.WriteInteger(turretLeftButton);
        writer.WriteInteger(turretRightButton);
    } else {
        writer.WriteInteger(DeviceKindKeyboard);
    }
    // An installed program's settings folder (~/.config/vorkatt) is made when first saved; a
    // folder that cannot be made is reported by the write below.
    if (path.has_parent_path()) {
        std::error_code ignored;
        // Passing an error code keeps create_directories from throwing, so an existing folder or a
        // failure here never stops the write from being tried.
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    WriteFileReplacing(path, writer.Bytes());
}

void DefaultSettings(TSettings& settings) {
    // JoystickInit here pairs with JoystickQuit at the end. JoystickCount, JoystickName and
    // ControllerLayout are queried only while the library runs, so no early return may come
    // between them.
    JoystickInit();
    settings.FullScreen = false;
    settings.Shadows = true;
    if (JoystickCount() > 0) {
        settings.InputDevice = JoystickName(0);
        const std::optional<TControllerLayout> layout = ControllerLayout(0);
        // Without a known layout the fallback indices are axes 1 and 3 and buttons 4 and 5. With a
        // layout, each field takes the matching stick or shoulder index.
        settings.TrackLeftAxis = layout ? layout->LeftStickY : 1;
        settings.TrackRightAxis = layout ? layout->RightStickY : 3;
        settings.TurretLeftButton = layout ? layout->LeftShoulder : 4;
        settings.TurretRightButton = layout ? layout->RightShoulder : 5;
    } else {
        settings.InputDevice = KeyboardDeviceName;
    }
    JoystickQuit();
}
