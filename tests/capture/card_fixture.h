// The system's card tests: a machine with the system's state reset and a card
// whose line-in is a synthetic wave.
#pragma once
#include <utility>
#include <vector>

#include "capture/SBDRV.h"
#include "support/fake_host.h"
#include "support/synthetic_card.h"

// The start-up's card steps for a card at the default settings, without
// find_sb: 44100 Hz, 8-bit, stereo, recording, handler installed.
inline bool configure_run_time_capture()
{
    sb_base = 0x220;
    sb_irq = 5;
    sb_dma8 = 1;
    sb_dma16 = 5;
    sb_rate = 44100;
    if (!sbinit(0)) return false;
    sb_stereo = 1;
    return true;
}

using CardFixture = WithCard<MachineFixture>;

// find_sb's candidates (IRQ line, DMA channel) in the order a trace shows
// them: each test transfer programs a channel's mode after the hook opened
// the line under test.
inline std::vector<std::pair<int, int>> tested_pairs(const std::vector<PortAccess>& trace)
{
    std::vector<std::pair<int, int>> pairs;
    uint8_t mask[2] = {InterruptControllers::boot_mask_master, InterruptControllers::boot_mask_slave};
    int line = -1;
    for (auto& a : trace) {
        if (!a.out) continue;
        if (a.port == 0x21 || a.port == 0xA1) {
            int chip = a.port == 0xA1;
            uint8_t opened = mask[chip] & ~a.value;
            mask[chip] = a.value;
            for (int bit = 0; bit < 8; bit++)
                if (opened & (1 << bit)) line = bit + 8 * chip;
        } else if (a.port == 0x0B || a.port == 0xD6) {
            pairs.emplace_back(line, (a.value & 3) + (a.port == 0xD6 ? 4 : 0));
        }
    }
    return pairs;
}
