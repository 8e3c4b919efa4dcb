// Text on the graphics screen, dot by dot from the glyph table.
#pragma once
#include <cstdint>

extern int16_t text_scale_x;
extern int16_t text_scale_y;
extern int16_t line_gap;
extern int16_t text_background;

void draw_glyph(int16_t x, int16_t y, int16_t colour, uint8_t code);
void draw_text(const char* text, int16_t x, int16_t y, int16_t colour);
void draw_text_centered(const char* text, int16_t y, int16_t colour);
