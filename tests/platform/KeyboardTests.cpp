// Keys get the virtual-key codes the program's key assignments are written in.
#include "platform/Keyboard.h"

#include <gtest/gtest.h>

// Digits and letters take their upper-case ASCII codes, F1 to F12 run from 112 to 123, and Left
// Shift and Keypad 9 have codes of their own (0xA0 and 0x69).
TEST(Keyboard, KeysHaveTheirVirtualKeyCodes) {
    struct TCase {
        const char* Name;
        int Code;
    };
    const TCase cases[] = {
        {"Space", 32},  {"PageUp", 33}, {"PageDown", 34},     {"End", 35},        {"Home", 36},
        {"Left", 37},   {"Up", 38},     {"Right", 39},        {"Down", 40},       {"Insert", 45},
        {"Delete", 46}, {"0", '0'},     {"9", '9'},           {"A", 'A'},         {"Z", 'Z'},
        {"P", 'P'},     {"Escape", 27}, {"Return", 13},       {"F1", 112},        {"F5", 116},
        {"F12", 123},   {"Tab", 9},     {"Left Shift", 0xA0}, {"Keypad 9", 0x69},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VirtualKeyOfKeyName(c.Name), c.Code) << c.Name;
    // A name the table does not hold maps to 0.
    EXPECT_EQ(VirtualKeyOfKeyName("no such key"), 0);
}

// With false as the second argument, keypad keys give the navigation codes of the first test: 9 is
// PageUp (33), 1 is End (35), the 4, 8, 6 and 2 keys are the arrows 37 to 40, 0 is Insert and the
// point is Delete.
TEST(Keyboard, KeypadWithoutNumLockIsTheNavigationBlock) {
    struct TCase {
        const char* Name;
        int Code;
    };
    const TCase cases[] = {{"Keypad 9", 33}, {"Keypad 3", 34}, {"Keypad 1", 35}, {"Keypad 7", 36},
                           {"Keypad 4", 37}, {"Keypad 8", 38}, {"Keypad 6", 39}, {"Keypad 2", 40},
                           {"Keypad 0", 45}, {"Keypad .", 46}};
    for (const TCase& c : cases)
        EXPECT_EQ(VirtualKeyOfKeyName(c.Name, false), c.Code) << c.Name;
}
