#include "scenes/scenes.h"
// placeholder
float peak_base_0[160];
float peak_base_1[160];
float peak_rise_0[256];
float peak_rise_1[256];
int16_t spectrogram_column = 0;
void scene_spectrum_bars() {}
void overlay_climbing_peaks() {}
void scene_spectrum_fan() {}
void scene_spectrogram(int16_t) {}
void scene_level_meters() {}
