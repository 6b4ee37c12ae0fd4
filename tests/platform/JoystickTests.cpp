// The joystick layer on SDL's virtual joysticks: names, counts and state as the program reads them.
#include "platform/Joystick.h"

#include <gtest/gtest.h>

TEST(Joystick, VirtualDeviceReportsNameCountsAndState) {
    ASSERT_TRUE(JoystickInit());
    const int index = JoystickAttachVirtual("Pad \xE9", 2, 6, 1);
    ASSERT_GE(index, 0);
    EXPECT_EQ(JoystickCount(), 1);
    EXPECT_EQ(JoystickName(index), "Pad \xE9"); // back in the 8-bit code page

    TJoystick* pad = JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(JoystickNumAxes(pad), 2);
    EXPECT_EQ(JoystickNumButtons(pad), 6);
    EXPECT_EQ(JoystickNumHats(pad), 1);

    JoystickSetVirtualAxis(pad, 1, -20000);
    JoystickSetVirtualButton(pad, 5, true);
    JoystickSetVirtualHat(pad, 0, JoystickHatUp | JoystickHatLeft);
    JoystickUpdate();
    EXPECT_EQ(JoystickGetAxis(pad, 1), -20000);
    EXPECT_EQ(JoystickGetAxis(pad, 0), 0);
    EXPECT_EQ(JoystickGetButton(pad, 5), 1);
    EXPECT_EQ(JoystickGetButton(pad, 4), 0);
    EXPECT_EQ(JoystickGetHat(pad, 0), JoystickHatUp | JoystickHatLeft);

    JoystickClose(pad);
    JoystickDetachVirtual(index);
    EXPECT_EQ(JoystickCount(), 0);
    EXPECT_EQ(JoystickOpen(0), nullptr);
    JoystickQuit();
}

// Pulled out while the program holds it: the handle stays valid, says so, and reads as a
// joystick left alone.
TEST(Joystick, UnpluggedDeviceReadsCentredAndReleased) {
    ASSERT_TRUE(JoystickInit());
    const int index = JoystickAttachVirtual("Pad", 2, 2, 1);
    TJoystick* pad = JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    JoystickSetVirtualAxis(pad, 0, 32767);
    JoystickSetVirtualButton(pad, 1, true);
    JoystickSetVirtualHat(pad, 0, JoystickHatDown);
    JoystickUpdate();
    ASSERT_TRUE(JoystickAttached(pad));
    ASSERT_EQ(JoystickGetAxis(pad, 0), 32767);

    JoystickDetachVirtual(index);
    JoystickUpdate();
    EXPECT_FALSE(JoystickAttached(pad));
    EXPECT_EQ(JoystickGetAxis(pad, 0), 0);
    EXPECT_EQ(JoystickGetButton(pad, 1), 0);
    EXPECT_EQ(JoystickGetHat(pad, 0), JoystickHatCentered);
    EXPECT_FALSE(JoystickAttached(nullptr));
    JoystickClose(pad);
    JoystickQuit();
}
