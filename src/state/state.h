// Everything that more than one part of the system reads or writes: the heap
// buffers allocated once at start-up, the settings and flags, the shared tables.
#pragma once
#include <cstdint>

// Heap buffers, in allocation order.
extern uint8_t* p_array[12];
extern uint8_t* sf_array[32];
extern uint8_t* sf_array_hold[32];
extern uint8_t* sf_array_hold_timer[32];
extern uint8_t* array[2];
extern uint8_t* oszi_array[2];
extern float* fft_data[2];
extern float* fft_rawdata;
extern float* fft_time;
extern uint8_t* pcximage;

// Settings and flags.
extern uint8_t random_mode;
extern int16_t pair_average;
extern uint8_t palette_frozen;
extern uint8_t auto_scenes;
extern uint8_t pulse_enabled;
extern int16_t beat_pulse;
extern int16_t dot_scope_on;
extern int16_t spectrum_bars_on;
extern int16_t climbing_peaks_on;
extern int16_t scope_trails_on;
extern int16_t blur_on;
extern int16_t beat_wait;
extern int16_t loud_frames;
extern int16_t scene;
extern int16_t fft_size;

// Scene parameters.
extern int16_t scope_offset_0;
extern int16_t scope_offset_1;
extern uint8_t comet_colour;
extern uint8_t peak_hold_on;
extern uint8_t waterfall_lines;
extern uint8_t waterfall_from_spectrum;
extern uint16_t cube_colour;
extern int16_t cube_angle_x;
extern int16_t cube_angle_y;
extern int16_t cube_angle_z;

// Fixed column settings of the scopes and the bars.
extern int16_t scope_x_from;
extern int16_t scope_x_to;
extern int16_t bars_x_0;
extern int16_t bars_x_1;

// Other shared data.
extern uint8_t saved_palette[768];
extern int16_t cosine_table[256];
extern const char* const flash_texts[5];
extern const char* const closing_credit_line;
extern char* font_path;  // the executable's own path; any length
extern char* picture_path;
extern uint8_t picture_palette[768];

void alloc_buffers();
void free_buffers();

// The random generator: 0..32767 per call, seedable. Inline: a frame in
// random mode draws two thousand samples from it.
extern uint32_t random_state;
extern int32_t random_draw_count;
extern int random_scripted_left;
int16_t random_scripted();
void random_seed(uint16_t seed);
inline int16_t random_next()
{
    random_draw_count++;
    if (random_scripted_left > 0) return random_scripted();
    random_state = random_state * 1103515245u + 12345u;
    return (int16_t)((random_state >> 16) & 0x7FFF);
}
inline int16_t random_below(int16_t n) { return (int16_t)(random_next() * (int32_t)n / 32768); }  // truncated
void reseed_from_clock();  // seed = low 16 bits of the calendar time

// Tests: the next `count` draws return these values in order, then the
// generator goes on; random_draws() counts the draws since reset_state().
void random_script(const int16_t* values, int count);
int32_t random_draws();

// Put every setting and buffer pointer back to its start value (for tests).
void reset_state();
