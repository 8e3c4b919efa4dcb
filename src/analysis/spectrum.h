// The two spectra of a frame, scaled to 0..100, and the loudness counter.
#pragma once
#include <cstdint>

void compute_spectra(const uint8_t* channel0, const uint8_t* channel1);
