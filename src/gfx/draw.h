// Drawing primitives on the mode-13h screen; every write goes through put_pixel.
#pragma once
#include <cstdint>

// The colour is cut to its low byte, and a point off the 320x200 screen is dropped.
void put_pixel(int16_t x, int16_t y, int16_t colour);
uint8_t get_pixel(int16_t x, int16_t y);
void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void draw_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void draw_ellipse(int16_t cx, int16_t cy, int16_t r, int16_t colour);
// Changes only pixels strictly between the corners: y1 = 70 and y2 = 130 alter rows 71 to 129.
void blur_region(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void draw_image(int16_t x, int16_t y, int16_t w, int16_t h, const uint8_t* image);
