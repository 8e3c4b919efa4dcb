// An output that is the same file as the input, or as another output, would
// destroy what the run reads or mix two writers into one file: such a run is
// refused before anything is opened. Files are compared as the system knows
// them (device and inode), so links and other spellings of a name count too.
#pragma once
#include <string>

#include "host/run/options.h"

// The one line that says which two name one file, or "" when none do.
std::string file_clash(const Options& options);
