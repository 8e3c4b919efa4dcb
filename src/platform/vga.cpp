/*
 * Answers the sequencer, DAC and input status ports and gathers the display state into a Screen.
 * Port writes only store register values; the retrace and blanking bits are worked out from the
 * clock at each read, so no timed event has to keep them current. Setting a mode puts the clocking
 * mode, map mask and palette back to their defaults.
 */
#include "platform/vga.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/memory.h"

VgaDevice::VgaDevice(PortBus& bus, PhysicalMemory& memory, Clock& clock)
    : memory_(memory),
      clock_(clock),
      sequencer_ports_(bus.claim(0x3C4, 2, this)),
      dac_ports_(bus.claim(0x3C7, 3, this)),
      status_port_(bus.claim(0x3DA, 1, this))
{
    load_default_palette();
}

bool VgaDevice::in_retrace(uint64_t time_us)
{
    // Frames are counted from clock time zero. The pulse covers 13093 to 13156 us of each frame:
    // time 27400 leaves 13133, which is inside.
    uint64_t t = time_us % frame_us;
    return t >= retrace_start_us && t < retrace_start_us + retrace_us;
}

uint8_t VgaDevice::read_port(uint16_t port)
{
    switch (port) {
    case 0x3C4: return sequencer_index_;
    case 0x3C5:
        if (sequencer_index_ == 1) return clocking_;
        if (sequencer_index_ == 2) return map_mask_;
        return 0;
    case 0x3C7: return dac_state_;
    case 0x3C8: return write_index_;
    case 0x3C9: {
        uint8_t v = dac_[read_index_ * 3 + read_component_];
        if (++read_component_ == 3) {
            read_component_ = 0;
            // The 8-bit index wraps from 255 to 0, which with a component below 3 keeps the offset
            // within the 768 bytes.
            read_index_++;
        }
        return v;
    }
    case 0x3DA: {
        uint64_t t = clock_.now_us();
        uint8_t v = 0;
        if (in_retrace(t)) v |= 0x08;
        // Blanking starts at 12712 us and lasts to the end of the frame, so this bit is also set
        // throughout the retrace pulse.
        if (t % frame_us >= blank_start_us) v |= 0x01;
        return v;
    }
    }
    return 0xFF;
}

void VgaDevice::write_port(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x3C4: sequencer_index_ = value; break;
    case 0x3C5:
        if (sequencer_index_ == 1) clocking_ = value;
        if (sequencer_index_ == 2) map_mask_ = value & 0x0F;
        break;
    case 0x3C7:
        read_index_ = value;
        // Drops a half-read triple, so the next data read starts at red. Reading and writing keep
        // separate indexes and components.
        read_component_ = 0;
        dac_state_ = 3;
        break;
    case 0x3C8:
        write_index_ = value;
        write_component_ = 0;
        dac_state_ = 0;
        break;
    case 0x3C9:
        // Only six bits are kept, so 0xFF is stored as 63. Each component takes effect at once,
        // before its triple is complete.
        dac_[write_index_ * 3 + write_component_] = value & 0x3F;
        if (++write_component_ == 3) {
            write_component_ = 0;
            write_index_++;
        }
        break;
    }
}

void VgaDevice::set_mode(uint8_t mode)
{
    mode_ = mode;
    clocking_ = 0x01;
    map_mask_ = 0x0F;
    // Mode 13h is 320 x 200 at one byte per pixel, hence 64000; other modes leave the video memory
    // as it was.
    if (mode == 0x13) std::memset(memory_.video_window(), 0, 64000);
    load_default_palette();
}

// The BIOS default: the sixteen text colours, a grey ramp, then a hue wheel.
void VgaDevice::load_default_palette()
{
    // clang-format off
    static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    // clang-format on
    for (int i = 0; i < 16; i++)
        for (int c = 0; c < 3; c++) dac_[i * 3 + c] = ega[i][c];
    static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; i++) dac_[(16 + i) * 3] = dac_[(16 + i) * 3 + 1] = dac_[(16 + i) * 3 + 2] = grey[i];
    for (int i = 32; i < 256; i++) {
        int hue = (i - 32) % 24, ring = (i - 32) / 24;
        // Each ring of 24 hues is 7 darker than the last. Entry 61 has hue 5 and ring 1: level 56,
        // rise 14, giving (42, 56, 0). Entries 248 to 255 fall in ring 9, where the level reaches
        // 0, so they are black.
        int level = 63 - ring * 7;
        int rise = level * (hue % 4) / 4;
        int r = 0, g = 0, b = 0;
        // clang-format off
        switch (hue / 4) {
        case 0: r = level; g = rise; break;
        case 1: r = level - rise; g = level; break;
        case 2: g = level; b = rise; break;
        case 3: g = level - rise; b = level; break;
        case 4: b = level; r = rise; break;
        default: b = level - rise; r = level; break;
        }
        // clang-format on
        dac_[i * 3] = (uint8_t)r;
        dac_[i * 3 + 1] = (uint8_t)g;
        dac_[i * 3 + 2] = (uint8_t)b;
    }
}

Screen VgaDevice::screen() const
{
    return Screen{memory_.video_window(), dac_.data(), overscan_, screen_enabled(), mode_};
}
