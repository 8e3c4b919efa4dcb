// A copy of the shown screen: its pixels, colours, border and screen-off bit.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/host.h"

struct ScreenSnapshot {
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    uint8_t overscan = 0;
    bool enabled = true;

    void take(const Screen& screen)
    {
        std::memcpy(pixels.data(), screen.pixels, pixels.size());
        std::memcpy(dac.data(), screen.dac, dac.size());
        overscan = screen.overscan;
        enabled = screen.enabled;
    }
    Screen view() const { return Screen{pixels.data(), dac.data(), overscan, enabled, 0x13}; }
};
