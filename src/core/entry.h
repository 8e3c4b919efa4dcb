// Program entry, frame loop, sample acquisition and the timed key wait.
#pragma once
#include <cstdint>

extern int16_t frame_counter;
extern const int version_numbers[5];  // printed as V%d.%02d.%02d%02d%04d

int zelm_main(int argc, char** argv);
void acquire_samples();
uint16_t wait_key(int16_t milliseconds);
void run_frame_loop();
bool frame_pass();  // one pass of the loop; false when Escape ended it
void shutdown_sequence();
