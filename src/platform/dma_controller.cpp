/*
 * Moves data between a device and memory as the programmed channels say. Programs set address,
 * count, mode, mask and page through the ports; a device then calls transfer(), which cuts its
 * request into runs and hands them to move_run(). Both sides work on the same channel state, so a
 * program reading the ports sees the address and count advance as transfers are made.
 */
#include "platform/dma_controller.h"

#include <algorithm>
#include <cstring>

namespace {

// The page register of each channel, as an offset from 0x80.
constexpr uint8_t page_port_of[8] = {0x07, 0x03, 0x01, 0x02, 0x0F, 0x0B, 0x09, 0x0A};

}  // namespace

DmaControllers::DmaControllers(PortBus& ports, PhysicalMemory& memory)
    : memory_(memory),
      first_ports_(ports.claim(0x00, 0x10, this)),
      second_ports_(ports.claim(0xC0, 0x20, this)),
      page_ports_(ports.claim(0x81, 0x0F, this))
{}

uint8_t DmaControllers::page(int n) const { return pages_[page_port_of[n & 7]]; }

uint32_t DmaControllers::next_address(int n) const
{
    const Channel& ch = channels_[n & 7];
    // Word channels count addresses in words, so the address is doubled and its top bit takes the
    // place of the page's bit 0. Page 0x03 with address 0x8001 gives 0x20000 | 0x10002 = 0x30002.
    if (n >= 4) return (uint32_t)(page(n) & 0xFE) << 16 | (uint32_t)ch.address << 1;
    return (uint32_t)page(n) << 16 | ch.address;
}

size_t DmaControllers::transfer(int n, uint8_t* data, size_t units)
{
    if (n < 0 || n > 7) return 0;
    Channel& ch = channels_[n];
    const size_t unit_bytes = n >= 4 ? 2 : 1;
    const unsigned type = (ch.mode >> 2) & 3;  // 1 write to memory, 2 read from memory
    const bool down = (ch.mode & 0x20) != 0;
    size_t moved = 0;
    while (moved < units && !ch.masked) {
        // Up to terminal count or the end of the page the units go as one run.
        size_t room = down ? (size_t)ch.address + 1 : 0x10000u - ch.address;
        // The count is one less than the transfers left. Counting up from 0xFFF0 with count 0x1F,
        // 32 units go as 16 to the page's end, then 16 from address 0 with count 0x0F, which reach
        // terminal count.
        size_t run = std::min({units - moved, (size_t)ch.count + 1, room});
        // Other types copy nothing, yet address and count advance as usual. The copy comes before
        // the address moves on, because move_run() starts from next_address().
        if (type == 1 || type == 2) move_run(n, data + moved * unit_bytes, run, type == 1);
        ch.address = (uint16_t)(down ? ch.address - run : ch.address + run);
        moved += run;
        if (run <= ch.count) {
            ch.count = (uint16_t)(ch.count - run);
            continue;
        }
        status_[n >> 2] |= (uint8_t)(1u << (n & 3));
        // An auto-initialising channel stays unmasked, so the loop carries on from the base values
        // with the units left over; otherwise the mask set below ends it.
        if (ch.mode & 0x10) {
            ch.address = ch.base_address;
            ch.count = ch.base_count;
        } else {
            ch.count = 0xFFFF;
            ch.masked = true;
        }
    }
    return moved;
}

void DmaControllers::move_run(int n, uint8_t* units, size_t run, bool to_memory)
{
    const Channel& ch = channels_[n];
    const size_t unit_bytes = n >= 4 ? 2 : 1;
    // A run stops at the page's end, so counting up its addresses are consecutive and one copy
    // will do.
    if (!(ch.mode & 0x20)) {
        uint8_t* at = memory_.at(next_address(n));
        if (to_memory) std::memcpy(at, units, run * unit_bytes);
        else std::memcpy(units, at, run * unit_bytes);
        return;
    }
    // Counting down, each unit's bytes still lie upwards from its address.
    uint32_t first = next_address(n);
    for (size_t i = 0; i < run; i++) {
        uint8_t* at = memory_.at(first - (uint32_t)(i * unit_bytes));
        uint8_t* unit = units + i * unit_bytes;
        if (to_memory) std::memcpy(at, unit, unit_bytes);
        else std::memcpy(unit, at, unit_bytes);
    }
}

void DmaControllers::write_register(int controller, int reg, uint8_t value)
{
    Channel* group = &channels_[controller * 4];
    if (reg < 8) {
        Channel& ch = group[reg >> 1];
        // The flip-flop is shared by the controller's four channels, addresses and counts, reads
        // and writes alike. After a single-byte access the next one takes the high byte, unless
        // register 12 or 13 clears it first.
        bool high = flipflop_[controller];
        flipflop_[controller] = !high;
        uint16_t& base = (reg & 1) ? ch.base_count : ch.base_address;
        // One half is replaced and the other kept, then the whole goes to the current register
        // too. Writing 0x34 and then 0x12 gives 0x1234; between the two writes the old high byte
        // still counts.
        base = high ? (uint16_t)((base & 0x00FF) | value << 8) : (uint16_t)((base & 0xFF00) | value);
        if (reg & 1) ch.count = base;
        else ch.address = base;
        return;
    }
    switch (reg) {
    case 8: command_[controller] = value; break;
    case 10: group[value & 3].masked = (value & 0x04) != 0; break;
    case 11: group[value & 3].mode = value; break;
    case 12: flipflop_[controller] = false; break;
    case 13:  // master clear
        for (int i = 0; i < 4; i++) group[i].masked = true;
        flipflop_[controller] = false;
        status_[controller] = 0;
        command_[controller] = 0;
        break;
    case 14:
        for (int i = 0; i < 4; i++) group[i].masked = false;
        break;
    case 15:
        for (int i = 0; i < 4; i++) group[i].masked = (value >> i) & 1;
        break;
    default: break;  // the request register: software requests are not used
    }
}

uint8_t DmaControllers::read_register(int controller, int reg)
{
    if (reg < 8) {
        const Channel& ch = channels_[controller * 4 + (reg >> 1)];
        bool high = flipflop_[controller];
        flipflop_[controller] = !high;
        uint16_t current = (reg & 1) ? ch.count : ch.address;
        return high ? (uint8_t)(current >> 8) : (uint8_t)current;
    }
    if (reg == 8) {
        uint8_t status = status_[controller];
        status_[controller] = 0;
        return status;
    }
    return 0xFF;
}

uint8_t DmaControllers::read_port(uint16_t port)
{
    if (port < 0x10) return read_register(0, port);
    // The second controller's registers lie on even ports, so 0xD0 is register 8; odd ports read
    // 0xFF and ignore writes.
    if (port >= 0xC0 && port < 0xE0) return (port & 1) ? 0xFF : read_register(1, (port - 0xC0) >> 1);
    return pages_[port & 0x0F];
}

void DmaControllers::write_port(uint16_t port, uint8_t value)
{
    if (port < 0x10) write_register(0, port, value);
    else if (port >= 0xC0 && port < 0xE0) {
        if (!(port & 1)) write_register(1, (port - 0xC0) >> 1, value);
    } else pages_[port & 0x0F] = value;
}
