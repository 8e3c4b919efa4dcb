#include "gfx/draw.h"
// placeholder until the primitives land
void put_pixel(int16_t, int16_t, int16_t) {}
uint8_t get_pixel(int16_t, int16_t) { return 0; }
void draw_line(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void draw_rect(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void fill_rect(int16_t, int16_t, int16_t, int16_t, int16_t) {}
void draw_ellipse(int16_t, int16_t, int16_t, int16_t) {}
void blur_region(int16_t, int16_t, int16_t, int16_t) {}
void draw_image(int16_t, int16_t, int16_t, int16_t, const uint8_t*) {}
