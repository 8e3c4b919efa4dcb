// loadfont on any file at any offset: no write outside the glyph table, and
// a loaded size that its two bytes can give.
#include "fuzz_input.h"
#include "gfx/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t offset = input_offset(data, size);
    const char* path = input_file(data, size);
    if (!path) return 0;
    int16_t status = loadfont(path, offset);
    if (status < 0 || status > 2) __builtin_trap();
    if (font_width < 0 || font_width > 255 || font_height < 0 || font_height > 255) __builtin_trap();
    return 0;
}
