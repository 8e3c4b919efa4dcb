// The AT's two 8237 DMA controllers: channels 0..3 move bytes, channels 4..7
// (on the second controller, 4 being the cascade) move 16-bit words.
//   first     second   register
//   0x00+2n   0xC0+4n  channel n address (two writes or reads, low byte first)
//   0x01+2n   0xC2+4n  channel n count (transfers - 1)
//   0x08      0xD0     status (read: bits 0..3 terminal count reached, cleared
//                      by the read) / command (write)
//   0x09      0xD2     request
//   0x0A      0xD4     single mask: bits 0..1 channel, bit 2 set = masked
//   0x0B      0xD6     mode: bits 0..1 channel, bits 2..3 01 write to memory,
//                      10 read from memory, bit 4 auto-initialise, bit 5 down
//   0x0C      0xD8     clear the byte-pointer flip-flop
//   0x0D      0xDA     master clear (every channel masked)
//   0x0E      0xDC     clear all masks
//   0x0F      0xDE     write all masks
//   pages 0x87, 0x83, 0x81, 0x82 (channels 0..3), 0x8F, 0x8B, 0x89, 0x8A (4..7)
// A channel is masked from power-on until a program unmasks it. At terminal
// count a channel masks itself unless it auto-initialises, which reloads the
// address and count. Addresses wrap inside the 64 KiB page (128 KiB for words).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/memory.h"
#include "platform/port_bus.h"

class DmaControllers : public PortDevice {
public:
    struct Channel {
        uint16_t base_address = 0, base_count = 0;
        uint16_t address = 0, count = 0;
        uint8_t mode = 0;
        bool masked = true;
    };

    DmaControllers(PortBus& ports, PhysicalMemory& memory);

    // A device's side of `units` transfers on `channel` (a byte each on 0..3,
    // a little-endian word each on 5..7): the channel writes `data` to memory
    // or reads memory into it, as its mode says. Stops early at a mask or at
    // terminal count without auto-initialisation; returns the transfers made.
    size_t transfer(int channel, uint8_t* data, size_t units);
    // The physical address the channel's next transfer uses.
    uint32_t next_address(int channel) const;

    const Channel& channel(int n) const { return channels_[n & 7]; }
    uint8_t page(int n) const;
    bool terminal_count_seen(int n) const { return (status_[n >> 2] >> (n & 3)) & 1; }

    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;

private:
    void write_register(int controller, int reg, uint8_t value);
    uint8_t read_register(int controller, int reg);
    // `run` units between the device and memory from the channel's next
    // address on, none of them past terminal count or the page's end.
    void move_run(int channel, uint8_t* units, size_t run, bool to_memory);

    PhysicalMemory& memory_;
    std::array<Channel, 8> channels_{};
    std::array<bool, 2> flipflop_{};
    std::array<uint8_t, 2> status_{};
    std::array<uint8_t, 2> command_{};
    std::array<uint8_t, 16> pages_{};  // 0x80..0x8F; some are only scratch
    PortRange first_ports_, second_ports_, page_ports_;
};
