// A machine with the motherboard's DMA and interrupt controllers and a sound
// card whose line-in is a synthetic wave, and a recorder of port traces.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/SBDRV.h"
#include "platform/pc.h"
#include "platform/sound_card.h"
#include "support/fake_host.h"

// Left and right of input frame n (44100 a second).
using Wave = std::function<void(uint64_t frame, float& left, float& right)>;

class SyntheticInput : public AudioInput {
public:
    explicit SyntheticInput(Wave wave) : wave_(std::move(wave)) {}
    size_t read(float* stereo, size_t frames) override
    {
        for (size_t i = 0; i < frames; i++) wave_(frames_read + i, stereo[2 * i], stereo[2 * i + 1]);
        frames_read += frames;
        return frames;
    }
    uint64_t frames_read = 0;

private:
    Wave wave_;
};

inline Wave constant_wave(float left, float right)
{
    return [=](uint64_t, float& l, float& r) { l = left, r = right; };
}

inline Wave tone_wave(double hz, float amplitude)
{
    return [=](uint64_t n, float& l, float& r) {
        l = r = amplitude * (float)std::sin(2 * M_PI * hz * (double)n / AudioInput::rate_hz);
    };
}

// `before` on both channels until input frame `at`, `after` from there on.
inline Wave step_wave(uint64_t at, float before, float after)
{
    return [=](uint64_t n, float& l, float& r) { l = r = n < at ? before : after; };
}

inline CardConfig card_config(CardModel model, uint16_t base = 0x220, int irq = 5, int dma8 = 1, int dma16 = 5)
{
    return CardConfig{model, base, irq, dma8, dma16};
}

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

class CardFixture : public MachineFixture {
public:
    explicit CardFixture(CardConfig config = CardConfig{}, Wave wave = constant_wave(0, 0),
                         MachineConfig machine_config = MachineConfig{})
        : MachineFixture(machine_config)
    {
        auto in = std::make_unique<SyntheticInput>(std::move(wave));
        input = in.get();
        card = &install_sound_card(machine, config, std::move(in));
    }
    uint64_t now_us() { return machine.clock.now_us(); }
    SoundCard* card;
    SyntheticInput* input;
};

// Programs a DMA channel as a driver does: mask, flip-flop, mode, address,
// count (transfers - 1), page, unmask.
inline void program_dma(int channel, uint8_t mode, uint32_t physical, uint16_t count, bool unmask = true)
{
    static const uint16_t page_ports[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    bool words = channel >= 4;
    int c = channel & 3;
    uint16_t mask = words ? 0xD4 : 0x0A, flipflop = words ? 0xD8 : 0x0C, mode_port = words ? 0xD6 : 0x0B;
    uint16_t addr = (uint16_t)(words ? 0xC0 + 4 * c : 2 * c);
    uint16_t count_port = (uint16_t)(words ? 0xC2 + 4 * c : 2 * c + 1);
    uint16_t offset = words ? (uint16_t)(physical >> 1) : (uint16_t)physical;
    port_out(mask, (uint8_t)(0x04 | c));
    port_out(flipflop, 0);
    port_out(mode_port, (uint8_t)(mode | c));
    port_out(addr, (uint8_t)offset);
    port_out(addr, (uint8_t)(offset >> 8));
    port_out(count_port, (uint8_t)count);
    port_out(count_port, (uint8_t)(count >> 8));
    port_out(page_ports[channel], (uint8_t)(physical >> 16));
    if (unmask) port_out(mask, (uint8_t)c);
}

struct PortAccess {
    uint64_t time_us;
    bool out;
    uint16_t port;
    uint8_t value;
};

// The lines of a --trace-ports file or a PortBus trace.
inline std::vector<PortAccess> parse_port_trace(const std::string& text)
{
    std::vector<PortAccess> accesses;
    const char* line = text.c_str();
    while (*line) {
        unsigned long long t;
        char dir[4];
        unsigned port, value;
        if (std::sscanf(line, "%llu %3s 0x%x 0x%x", &t, dir, &port, &value) == 4)
            accesses.push_back({t, dir[0] == 'o', (uint16_t)port, (uint8_t)value});
        const char* next = std::strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return accesses;
}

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

// Records every port access from construction until stop().
class PortTrace {
public:
    explicit PortTrace(Machine& machine) : machine_(machine)
    {
        file_ = open_memstream(&text_, &size_);
        machine_.ports.set_trace(file_);
    }
    ~PortTrace() { stop(); std::free(text_); }

    std::vector<PortAccess> stop()
    {
        if (file_) {
            machine_.ports.set_trace(nullptr);
            std::fclose(file_);
            file_ = nullptr;
            accesses_ = parse_port_trace(text_ ? text_ : "");
        }
        return accesses_;
    }

    // The values written to `port`, in order.
    std::vector<uint8_t> written_to(uint16_t port)
    {
        std::vector<uint8_t> values;
        for (auto& a : stop())
            if (a.out && a.port == port) values.push_back(a.value);
        return values;
    }

    // Every write, as (port, value), leaving out the reads.
    std::vector<std::pair<uint16_t, uint8_t>> writes()
    {
        std::vector<std::pair<uint16_t, uint8_t>> w;
        for (auto& a : stop())
            if (a.out) w.emplace_back(a.port, a.value);
        return w;
    }

private:
    Machine& machine_;
    std::FILE* file_ = nullptr;
    char* text_ = nullptr;
    size_t size_ = 0;
    std::vector<PortAccess> accesses_;
};
