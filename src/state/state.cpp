/*
 * Defines the heap pointers, settings and tables that the system shares, together with the code
 * that allocates, releases and resets them. alloc_buffers() takes each buffer through checked(),
 * which ends the program at the first failure, so the pointers need no null test afterwards;
 * free_buffers() hands the same set back. The random generator keeps its state here as well:
 * random_next() in the header uses up scripted values first and then goes on from random_state.
 */
#include "state/state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc.h"

uint8_t* p_array[12];
uint8_t* sf_array[32];
uint8_t* sf_array_hold[32];
uint8_t* sf_array_hold_timer[32];
uint8_t* array[2];
uint8_t* oszi_array[2];
float* fft_data[2];
float* fft_rawdata;
float* fft_time;
uint8_t* pcximage;

uint8_t random_mode = 0;
// Exactly 1 makes the spectrum average pairs of samples; any other value makes it read single
// ones.
int16_t pair_average = 1;
uint8_t palette_frozen = 0;
uint8_t auto_scenes = 1;
uint8_t pulse_enabled = 1;
int16_t beat_pulse = 0;
int16_t dot_scope_on = 0;
int16_t spectrum_bars_on = 1;
int16_t climbing_peaks_on = 1;
int16_t scope_trails_on = 1;
int16_t blur_on = 1;
int16_t beat_wait = 0;
int16_t loud_frames = 0;
int16_t scene = 0;
int16_t fft_size = 512;

int16_t scope_offset_0 = 50;
int16_t scope_offset_1 = 150;
uint8_t comet_colour = 128;
uint8_t peak_hold_on = 1;
uint8_t waterfall_lines = 1;
uint8_t waterfall_from_spectrum = 1;
uint16_t cube_colour = 128;
int16_t cube_angle_x = 0;
int16_t cube_angle_y = 0;
int16_t cube_angle_z = 0;

int16_t scope_x_from = 0;
int16_t scope_x_to = 320;
int16_t bars_x_0 = 0;
int16_t bars_x_1 = 160;

uint8_t saved_palette[768];
int16_t cosine_table[256];
const char* const flash_texts[5] = {
    "CODE AND DESIGN: VEXTRAL 1998", "VEXTRAL", "ISN'T IT COOL ?", ":-)", "",
};
const char* const closing_credit_line = "ZELM is a VEXTRAL production. Thanks for watching!\n";
char* font_path;
char* picture_path;
uint8_t picture_palette[768];

uint32_t random_state = 1;
int32_t random_draw_count = 0;
int random_scripted_left = 0;
static const int16_t* scripted_values = nullptr;

// Sets the generator's state alone: scripted values still pending are handed out first, and the
// draw count goes on.
void random_seed(uint16_t seed) { random_state = seed; }

// Keeps the pointer, not a copy, so the values must stay alive until the last of them is drawn. A
// new script replaces what is left of the old one.
void random_script(const int16_t* values, int count)
{
    scripted_values = values;
    random_scripted_left = count;
}

int32_t random_draws() { return random_draw_count; }

// Needs random_scripted_left above 0, which random_next() tests first. random_state is not
// touched, so the generator resumes where it stopped.
int16_t random_scripted()
{
    random_scripted_left--;
    return *scripted_values++;
}

void reseed_from_clock() { random_seed((uint16_t)(dos_time() & 0xFFFF)); }

// The message is the printf format and index fills its %d; the messages for single buffers have
// none, and the extra argument is ignored.
static void* checked(size_t bytes, const char* message, int index)
{
    void* p = dos_malloc(bytes);
    if (p == nullptr) {
        printf(message, index);
        fflush(stdout);
        exit(1);
    }
    return p;
}

void alloc_buffers()
{
    for (int row = 0; row < 12; row++)
        p_array[row] = (uint8_t*)checked(32, "Error: not enough memory to allocate p_array[%d] !\n", row);
    for (int i = 0; i < 32; i++) {
        sf_array[i] = (uint8_t*)checked(32, "Error: not enough memory to allocate sf_array[%d] !\n", i);
        sf_array_hold[i] = (uint8_t*)checked(32, "Error: not enough memory to allocate sf_array_hold[%d] !\n", i);
        memset(sf_array_hold[i], 0, 32);
        sf_array_hold_timer[i] =
            (uint8_t*)checked(32, "Error: not enough memory to allocate sf_array_hold_timer[%d] !\n", i);
        memset(sf_array_hold_timer[i], 0, 32);
    }
    for (int i = 0; i < 2; i++) {
        // A frame is 2049 samples dealt out in turn, so one channel gets 1025 and the other 1024.
        // The longer one changes from frame to frame, so both need room for 1025.
        array[i] = (uint8_t*)checked(1025, "Error: not enough memory to allocate array[%d] !\n", i);
        oszi_array[i] = (uint8_t*)checked(513, "Error: not enough memory to allocate oszi_array[%d] !\n", i);
        fft_data[i] = (float*)checked(512 * sizeof(float), "Error: not enough memory to allocate fft_data[%d] !\n", i);
    }
    fft_rawdata = (float*)checked(512 * sizeof(float), "Error: not enough memory to allocate fft_rawdata !\n", 0);
    fft_time = (float*)checked(512 * sizeof(float), "Error: not enough memory to allocate fft_time !\n", 0);
    pcximage = (uint8_t*)checked(64000, "Error: not enough memory to allocate pcximage !\n", 0);
    memset(pcximage, 0, 64000);
}

// The pointers keep their old addresses, so the buffers must not be used again before the next
// alloc_buffers().
void free_buffers()
{
    for (int row = 0; row < 12; row++) dos_free(p_array[row]);
    for (int i = 0; i < 32; i++) {
        dos_free(sf_array[i]);
        dos_free(sf_array_hold[i]);
        dos_free(sf_array_hold_timer[i]);
    }
    for (int i = 0; i < 2; i++) {
        dos_free(array[i]);
        dos_free(oszi_array[i]);
        dos_free(fft_data[i]);
    }
    dos_free(fft_rawdata);
    dos_free(fft_time);
    dos_free(pcximage);
}

// Repeats the start values given above, so a changed default has to be changed in both places.
// Allocated buffers stay allocated and keep their contents.
void reset_state()
{
    random_mode = 0;
    pair_average = 1;
    palette_frozen = 0;
    auto_scenes = 1;
    pulse_enabled = 1;
    beat_pulse = 0;
    dot_scope_on = 0;
    spectrum_bars_on = 1;
    climbing_peaks_on = 1;
    scope_trails_on = 1;
    blur_on = 1;
    beat_wait = 0;
    loud_frames = 0;
    scene = 0;
    fft_size = 512;
    scope_offset_0 = 50;
    scope_offset_1 = 150;
    comet_colour = 128;
    peak_hold_on = 1;
    waterfall_lines = 1;
    waterfall_from_spectrum = 1;
    cube_colour = 128;
    cube_angle_x = cube_angle_y = cube_angle_z = 0;
    memset(saved_palette, 0, sizeof saved_palette);
    memset(picture_palette, 0, sizeof picture_palette);
    random_state = 1;
    scripted_values = nullptr;
    random_scripted_left = 0;
    random_draw_count = 0;
}
