// A sound card built from a machine's parts, its line-in a synthetic wave;
// a driver's DMA programming; and a recorder of port traces. Nothing of the
// system: the platform's tests use these as the system's do.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/sound_card.h"
#include "support/board.h"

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
    size_t read_at(float* stereo, size_t frames, uint64_t last_us) override
    {
        stamps.push_back({frames_read + frames, last_us});
        return read(stereo, frames);
    }
    uint64_t frames_read = 0;
    // Each read's end (input frames read by then) and the machine time it said.
    struct Stamp {
        uint64_t frames_end, last_us;
    };
    std::vector<Stamp> stamps;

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

// A card on `machine`'s bus, made from the board's parts.
struct SyntheticCard {
    SyntheticCard(Machine& machine, const CardConfig& config, Wave wave)
        : input(std::move(wave)), dsp(make_sound_card(machine, config, &input))
    {}
    SyntheticInput input;
    std::unique_ptr<SoundBlaster> dsp;  // nullptr with model none
};

// A fixture (BoardFixture, or one of the system's) with a card on its machine.
template <class Fixture>
class WithCard : public Fixture {
public:
    explicit WithCard(CardConfig config = CardConfig{}, Wave wave = constant_wave(0, 0),
                      MachineConfig machine_config = MachineConfig{})
        : Fixture(machine_config),
          card_(this->machine, config, std::move(wave)),
          input(&card_.input),
          dsp(card_.dsp.get())
    {}
    uint64_t now_us() { return this->machine.clock.now_us(); }

private:
    SyntheticCard card_;

public:
    SyntheticInput* input;
    SoundBlaster* dsp;  // nullptr with model none
};

using CardBoard = WithCard<BoardFixture>;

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

// Records every port access from construction until stop().
class PortTrace {
public:
    explicit PortTrace(Machine& machine) : machine_(machine)
    {
        file_ = open_memstream(&text_, &size_);
        machine_.ports.set_trace(file_);
    }
    ~PortTrace()
    {
        stop();
        std::free(text_);
    }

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
