// What --stats prints at exit, on standard error.
#pragma once
#include <cstdio>

class Machine;

void print_run_stats(Machine& machine, std::FILE* out);
