// The VGA stand-in.
//   0x3C4/0x3C5  sequencer index/data: register 1 clocking mode (bit 5 screen
//                off), register 2 map mask
//   0x3C7        DAC read index (write); DAC state (read: 3 read mode, 0 write mode)
//   0x3C8        DAC write index
//   0x3C9        DAC data, red, green, blue, then the index advances; 6-bit values
//   0x3DA        input status 1: bit 3 vertical retrace, bit 0 display disabled
// The display refreshes at 70.09 Hz; the retrace pulse lasts 2 of 449 lines.
#pragma once
#include <array>
#include <cstdint>

#include "platform/host.h"
#include "platform/port_bus.h"

class Clock;
class PhysicalMemory;

class VgaDevice : public PortDevice {
public:
    static constexpr double refresh_hz = 70.09;
    static constexpr uint64_t frame_us = 14267;  // 449 lines of 31.78 us
    static constexpr uint64_t retrace_start_us = 412 * 3178 / 100;
    static constexpr uint64_t retrace_us = 64;
    static constexpr uint64_t blank_start_us = 400 * 3178 / 100;

    VgaDevice(PortBus& bus, PhysicalMemory& memory, Clock& clock);
    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;

    void set_mode(uint8_t mode);  // int 10h function 00h
    void set_overscan(uint8_t colour) { overscan_ = colour; }
    Screen screen() const;
    uint8_t mode() const { return mode_; }
    uint8_t map_mask() const { return map_mask_; }
    bool screen_enabled() const { return (clocking_ & 0x20) == 0; }
    const std::array<uint8_t, 768>& dac() const { return dac_; }
    static bool in_retrace(uint64_t time_us);

private:
    void load_default_palette();
    PhysicalMemory& memory_;
    Clock& clock_;
    PortRange sequencer_ports_, dac_ports_, status_port_;
    std::array<uint8_t, 768> dac_{};
    uint8_t write_index_ = 0, read_index_ = 0, write_component_ = 0, read_component_ = 0;
    uint8_t dac_state_ = 0;
    uint8_t sequencer_index_ = 0, clocking_ = 0x01, map_mask_ = 0x0F;
    uint8_t overscan_ = 0;
    uint8_t mode_ = 0x03;
};
