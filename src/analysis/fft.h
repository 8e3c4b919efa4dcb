// In-place radix-2 decimation-in-time FFT on single-precision pairs.
#pragma once
#include <cstdint>

// X[k] = sum of x[j] * e^(-2 pi i jk/n), unnormalised; n a power of two.
// Any other n leaves the arrays as they are.
void fft_forward(float* re, float* im, int16_t n);
// The bit-reversal reordering that fft_forward starts with, on its own.
void fft_permute(float* re, float* im, int16_t n);
void fft_magnitude(const float* re, const float* im, int16_t n, float* out);
