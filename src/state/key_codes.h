// Key codes as the system reads them: a character key gives its code; a key
// the console reports as 0 and a second code gives that code shifted left by 8.
#pragma once
#include <cstdint>

enum KeyCode : uint16_t {
    KEY_ESCAPE = 0x1B,
    KEY_SPACE = 0x20,
    KEY_F1 = 0x3B00,
    KEY_F2 = 0x3C00,
    KEY_F3 = 0x3D00,
    KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_F11 = 0x8500,
    KEY_F12 = 0x8600,
    KEY_ALT_F1 = 0x6800,
    KEY_ALT_F2 = 0x6900,
    KEY_ALT_F3 = 0x6A00,
    KEY_ALT_F4 = 0x6B00,
};
