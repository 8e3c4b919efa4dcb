// VGA display control: modes, palette, retrace, screen blanking, border.
#pragma once
#include <cstdint>

void set_graphics_mode();
void set_text_mode();
void fill_screen(uint8_t colour);
void wait_retrace();
void set_palette_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void write_palette(const uint8_t* palette);
void read_palette(uint8_t* palette);
void load_cosine_palette();
void set_screen_enabled(bool on);
void set_border(uint8_t colour);
