#include "analysis/fft.h"
// placeholder
void fft_forward(float*, float*, int16_t) {}
void fft_magnitude(const float*, const float*, int16_t, float*) {}
