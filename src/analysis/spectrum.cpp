#include "analysis/spectrum.h"
// placeholder
void compute_spectra(const uint8_t*, const uint8_t*) {}
