/*
 * Drives the VGA through BIOS mode calls, the sequencer and DAC ports, and the memory window.
 * Palette transfers set a start index once, after which the DAC steps through red, green and blue
 * by itself, so the order of port accesses matters.
 */
#include "gfx/vga.h"

#include <cmath>
#include <cstring>

#include "state/state.h"
#include "platform/pc.h"

void set_graphics_mode() { bios_set_video_mode(0x13); }

void set_text_mode() { bios_set_video_mode(0x03); }

void fill_screen(uint8_t colour)
{
    port_out16(0x3C4, 0x0F02);  // map mask: all four planes
    std::memset(video_window(), colour, 65536);
}

void wait_retrace()
{
    while (port_in(0x3DA) & 0x08) {}
}

void set_palette_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue)
{
    port_out(0x3C8, index);
    port_out(0x3C9, red);
    port_out(0x3C9, green);
    port_out(0x3C9, blue);
}

void write_palette(const uint8_t* palette)
{
    port_out(0x3C8, 0);
    for (int i = 0; i < 768; i++) port_out(0x3C9, palette[i]);
}

void read_palette(uint8_t* palette)
{
    port_out(0x3C7, 0);
    for (int i = 0; i < 768; i++) palette[i] = port_in(0x3C9);
}

void load_cosine_palette()
{
    const double pi = 3.141592653589793;
    // Values run from 1 at k = 0 to 63 at k = 128, which fits the DAC's six bits. The whole table
    // must be filled first, as entry 0 already takes its red from slot 64.
    for (int k = 0; k < 256; k++) cosine_table[k] = (int16_t)(32.0 - 31.0 * std::cos(k * pi / 128.0));
    for (int i = 0; i < 256; i++)
        set_palette_entry((uint8_t)i, (uint8_t)cosine_table[(3 * i + 64) % 256], (uint8_t)cosine_table[i],
                          (uint8_t)cosine_table[(2 * i) % 256]);
}

void set_screen_enabled(bool on)
{
    port_out(0x3C4, 1);
    // Bit 0x20 blanks the display; 0x01 stays set either way.
    port_out(0x3C5, on ? 0x01 : 0x21);
}

void set_border(uint8_t colour) { bios_set_overscan(colour); }
