// In-place radix-2 decimation-in-time FFT on single-precision pairs.
#pragma once
#include <cstdint>

void fft_forward(float* re, float* im, int16_t n);
void fft_magnitude(const float* re, const float* im, int16_t n, float* out);
