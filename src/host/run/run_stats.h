// What --stats prints at exit, on standard error.
#pragma once
#include <cstdio>

class AudioInput;
class Machine;

// `line_in`: the card's, or nullptr when there is none. `cpu_seconds`: what
// the run took of the processor, as the host measures it.
void print_run_stats(Machine& machine, const AudioInput* line_in, double cpu_seconds, std::FILE* out);
// The process's user and system time.
double process_cpu_seconds();
