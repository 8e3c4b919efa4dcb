// The 5x7 bitmap font and its loader.
#pragma once
#include <cstdint>

extern int16_t glyph_table[256][7][5];
extern int16_t font_width;
extern int16_t font_height;

// 0 loaded, 1 the file could not be opened, 2 the magic does not match.
int16_t loadfont(const char* name, uint32_t offset);
