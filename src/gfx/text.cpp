#include "gfx/text.h"
// placeholder
int16_t text_scale_x = 1;
int16_t text_scale_y = 1;
int16_t line_gap = 3;
int16_t text_background = 0;
void draw_glyph(int16_t, int16_t, int16_t, uint8_t) {}
void draw_text(const char*, int16_t, int16_t, int16_t) {}
void draw_text_centered(const char*, int16_t, int16_t) {}
