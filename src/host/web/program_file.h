// The page's program comes installed, as `cmake --install` puts zelm: its
// file in the page's file system holds the font and the picture, one behind
// the other, so its first run adds nothing. The entry point tells the
// system's record where they are.
#pragma once
#include <cstdint>
#include <string>

struct ProgramFile {
    std::string path;
    uint32_t font_bytes = 0, picture_bytes = 0;
};

// The file made from the two the build embedded (named as the system's record
// names them); false with what failed in `error`.
bool install_program_file(const std::string& font_name, const std::string& picture_name, ProgramFile& file,
                          std::string& error);
