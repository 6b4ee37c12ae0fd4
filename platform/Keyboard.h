// Key states by Windows virtual-key code, the numbering the program's key assignments use
// (Space 32, Page Up 33, Page Down 34, End 35, Home 36, arrows 37-40, Insert 45, Delete 46,
// digits '0'-'9', letters 'A'-'Z', F1 112 ... F24 135).
#pragma once

#include <array>
#include <string_view>

using TKeyTable = std::array<bool, 256>;

// Common virtual-key codes.
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08; // Backspace
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21; // Page Up
constexpr int VK_NEXT = 0x22;  // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_MENU = 0x12; // either Alt key
constexpr int VK_F1 = 0x70;
constexpr int VK_F5 = 0x74;
constexpr int VK_F9 = 0x78;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;

// keyDown[k] := key k is held at this moment (keyboard and mouse buttons), from the state
// the last event processing left. Both Shift keys also set the generic code 16, both
// Control keys 17 and both Alt keys 18. With Num Lock off the keypad's keys report the
// navigation codes they stand for (keypad 9 is Page Up), as on the system the codes come from.
void ReadKeyTable(TKeyTable& keyDown);

// The virtual-key code of the key at an SDL scancode; 0 for keys without one.
int VirtualKeyOfScancode(int scancode, bool numLock);

// The virtual-key code of a key named as SDL names it ("PageUp", "Home", "A", "F5", "Keypad 9");
// 0 when the name is unknown or the key has no code. For tests and diagnostics.
int VirtualKeyOfKeyName(std::string_view name, bool numLock = true);
