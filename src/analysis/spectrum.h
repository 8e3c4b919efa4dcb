// The two spectra of a frame, scaled to 0..100, and the loudness counter.
#pragma once
#include <cstdint>

void compute_spectra(const uint8_t* channel0, const uint8_t* channel1);

// The last step of compute_spectra on its own: fft_data[0] and fft_data[1]
// hold raw magnitudes; they are divided by 128, held at 100, and loud_frames
// counts the call once if bin 1 of either reaches 90.
void scale_spectra();
