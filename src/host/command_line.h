// The command line as every entry reads it: the options and the key script.
#pragma once
#include <memory>

#include "host/key_script.h"
#include "host/options.h"

// -1 when the run goes on; else the exit code the run ends with here: 2
// after a bad option (its message and the usage on standard error), 0 after
// --help or --version (printed).
int read_command_line(int argc, const char* const* argv, Options& options, std::unique_ptr<KeyScript>& script);
