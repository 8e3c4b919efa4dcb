#include "gfx/font.h"
// placeholder
int16_t glyph_table[256][7][5];
int16_t font_width = 5;
int16_t font_height = 7;
int16_t loadfont(const char*, uint32_t) { return 0; }
