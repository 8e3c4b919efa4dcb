#include "gfx/text.h"

#include <cstring>

#include "gfx/draw.h"
#include "gfx/font.h"

int16_t text_scale_x = 1;
int16_t text_scale_y = 1;
int16_t line_gap = 3;
int16_t text_background = 0;

// Positions are 16-bit screen coordinates and wrap as such; put_pixel drops
// whatever falls off the screen.
void draw_glyph(int16_t x, int16_t y, int16_t colour, uint8_t code)
{
    int width = font_width < 5 ? font_width : 5;  // never beyond a glyph of the table
    int height = font_height < 7 ? font_height : 7;
    for (int r = 0; r < height; r++)
        for (int k = 0; k < width; k++)
            if (glyph_table[code][r][k] == 1)
                put_pixel((int16_t)(x + k * text_scale_x), (int16_t)(y + r * text_scale_y), colour);
}

void draw_text(const char* text, int16_t x, int16_t y, int16_t colour)
{
    int16_t column = 0, line = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        if (*p == 10) {
            column = 0;
            line++;
        } else if (*p == 13) {
            column--;
        } else {
            draw_glyph((int16_t)(x + (font_width * text_scale_x + 1) * column),
                       (int16_t)(y + (font_height * text_scale_y + line_gap) * line), colour, *p);
            column++;
        }
    }
}

void draw_text_centered(const char* text, int16_t y, int16_t colour)
{
    // Centred as if a character took (width + 1) * scale, though it advances
    // width * scale + 1: the two differ at scale 2.
    int32_t length = (int32_t)std::strlen(text);
    int16_t x0 = (int16_t)(160 - length * (font_width + 1) * text_scale_x / 2);
    int16_t column = 0, line = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        int16_t cx = (int16_t)(x0 + (font_width * text_scale_x + 1) * column);
        int16_t cy = (int16_t)(y + (font_height * text_scale_y + 1) * line);
        if (*p == 10) {
            column = 0;
            line++;
        } else if (*p == 13) {
            column--;
        } else if (*p == 32) {
            fill_rect(cx, cy, (int16_t)(cx + (font_width + 1) * text_scale_x),
                      (int16_t)(cy + (font_height + 1) * text_scale_y), text_background);
            column++;
        } else {
            draw_glyph(cx, cy, colour, *p);
            column++;
        }
    }
}
