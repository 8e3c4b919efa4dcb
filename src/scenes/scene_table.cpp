#include "scenes/scene_table.h"

#include "state/key_codes.h"
#include "scenes/scenes.h"

// clang-format off
const SceneEntry scene_table[] = {
    /* 0 */ {"the line scope", KEY_F6, "F6", scene_line_scope, new_scope_offsets, nullptr, 0,
              "the sound as lines, a scope for each channel"},
    /* 1 */ {"the dot scope", KEY_F1, "F1", nullptr, new_scope_offsets, nullptr, SCENE_LOOP_DOT_SCOPE,
              "the sound as dots, a scope for each channel"},
    /* 2 */ {"the spectrum bars", KEY_F2, "F2", nullptr, nullptr, nullptr, SCENE_LOOP_BARS,
              "the spectrum as bars, a set for each channel"},
    /* 3 */ {"the scrolling trace", KEY_F3, "F3", run_scrolling_trace, nullptr, nullptr, SCENE_NO_DOTS_BLURRED,
              "the sound as a line along the bottom, the earlier lines scrolling up"},
    /* 4 */ {"the row shift", KEY_F4, "F4", run_row_shift, nullptr, nullptr, 0,
              "the picture's rows pushed to the left by the sound"},
    /* 5 */ {"the circles", KEY_F5, "F5", scene_circles, pick_circles, nullptr, 0,
              "a circle for each channel, as large as the sound is loud"},
    /* 6 */ {"the beat wait", 0, nullptr, nullptr, nullptr, nullptr, SCENE_WAITS_FOR_BEAT, nullptr},
    /* 7 */ {"the comets", KEY_F7, "F7", scene_comets, pick_comets, nullptr, SCENE_NO_NOISE_DOTS,
              "comets thrown by the sound, flying to the right"},
    /* 8 */ {"the spectrum fan", KEY_F8, "F8", scene_spectrum_fan, pick_fan, nullptr, SCENE_OWN_SPECTRA,
              "the spectrum as a fan of lines"},
    /* 9 */ {"the radial lines", KEY_F9, "F9", scene_radial_lines, nullptr, nullptr, 0,
              "rays from the middle to the top and bottom, coloured by the sound"},
    /* 10 */ {"the waterfall", KEY_F10, "F10", scene_waterfall, pick_waterfall, key_waterfall,
              SCENE_NO_NOISE_DOTS | SCENE_CLEARS_AFTER_FLASH,
              "the last twelve spectra (or the sound's levels, chosen at random), one behind another"},
    /* 11 */ {"the peak matrix", KEY_F11, "F11", scene_peak_matrix, pick_peak_matrix, key_peak_matrix,
              SCENE_OWN_SPECTRA | SCENE_NO_NOISE_DOTS,
              "a matrix of the spectrum's peaks, held or not (chosen at random)"},
    /* 12 */ {"the spectrogram", KEY_F12, "F12", run_spectrogram, nullptr, nullptr, SCENE_KEEPS_BLUR | SCENE_NO_NOISE_DOTS,
              "the spectrum over time, column by column"},
    /* 13 */ {"the level meters", KEY_ALT_F1, "Alt+F1", scene_level_meters, nullptr, nullptr, SCENE_OWN_SPECTRA,
              "each channel's level as a meter, and its spectrum as bars from its side"},
    /* 14 */ {"the cube", KEY_ALT_F2, "Alt+F2", scene_cube, pick_cube, nullptr, SCENE_OWN_SPECTRA,
              "a cube turned and pushed by the sound"},
};
// clang-format on
const int16_t scene_count = (int16_t)(sizeof scene_table / sizeof scene_table[0]);
