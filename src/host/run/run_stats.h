// What --stats prints at exit, on standard error.
#pragma once
#include <cstdio>

class AudioInput;
class Machine;

// `line_in`: the card's, or nullptr when there is none.
void print_run_stats(Machine& machine, const AudioInput* line_in, std::FILE* out);
