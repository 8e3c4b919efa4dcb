// The page's program comes installed, as `cmake --install` puts zelm: its
// file in the page's file system holds the font and the picture, and the
// program's record says where, so its first run adds nothing.
#pragma once
#include <string>

// True with the program's path in `result`; false with what failed.
bool install_program_file(std::string& result);
