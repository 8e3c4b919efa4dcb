// The shown picture as an indexed 8-bit PNG: the colour indices and the DAC's
// palette, 6-bit values scaled to 8 bits.
#pragma once
#include <string>

#include "host/headless/dumped_host.h"
#include "platform/host.h"

// Writes the file whole or not at all; on failure returns false with a reason.
bool write_indexed_png(const std::string& path, const Screen& screen, std::string& error);
// The dumps as indexed PNGs in `dir`, frame-NNNNNN.png by pass; a failure
// says so on standard error, and no further dumps are written.
PictureOutlet png_files(std::string dir);
