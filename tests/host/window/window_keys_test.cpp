// Keys pressed in the window reach the BIOS buffer with the codes a PC's
// keyboard gives them, modifiers included. SDL's dummy display is enough:
// the events are put into SDL's queue as a window system would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/window/window_host.h"
#include "platform/keyboard.h"

namespace {

TEST(WindowKeys, FunctionKeysWithShiftCtrlOrAltGiveTheirOwnBiosRows)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowHost host(WindowSettings{});
    uint8_t pixels[64000] = {}, dac[768] = {};
    host.video_mode_changed(0x13, Screen{pixels, dac, 0, true, 0x03});

    // clang-format off
    struct Case { SDL_Keycode key; Uint16 mod; int scan; } cases[] = {
        {SDLK_F1, KMOD_NONE, 0x3B},  {SDLK_F1, KMOD_LSHIFT, 0x54}, {SDLK_F1, KMOD_RCTRL, 0x5E},
        {SDLK_F1, KMOD_LALT, 0x68},  {SDLK_F2, KMOD_RSHIFT, 0x55}, {SDLK_F10, KMOD_LSHIFT, 0x5D},
        {SDLK_F10, KMOD_LCTRL, 0x67}, {SDLK_F11, KMOD_LSHIFT, 0x87}, {SDLK_F11, KMOD_LCTRL, 0x89},
        {SDLK_F12, KMOD_LSHIFT, 0x88}, {SDLK_F12, KMOD_LCTRL, 0x8A}, {SDLK_F12, KMOD_LALT, 0x8C},
        // Two modifiers: Alt before Ctrl before Shift, as the BIOS reads them.
        {SDLK_F1, KMOD_LCTRL | KMOD_LSHIFT, 0x5E}, {SDLK_F3, KMOD_LALT | KMOD_LCTRL, 0x6A},
        {SDLK_F1, KMOD_NUM | KMOD_CAPS, 0x3B},
    };
    // clang-format on
    for (auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = c.key;
        e.key.keysym.mod = c.mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        Keyboard k;
        host.pump(k);
        EXPECT_EQ(k.read(), 0) << SDL_GetKeyName(c.key) << " mod " << c.mod;
        EXPECT_EQ(k.read(), c.scan) << SDL_GetKeyName(c.key) << " mod " << c.mod;
        EXPECT_EQ(k.read(), -1);
    }
}

}  // namespace
