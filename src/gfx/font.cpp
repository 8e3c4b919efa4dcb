#include "gfx/font.h"

#include <cstdio>

int16_t glyph_table[256][7][5];
int16_t font_width = 5;
int16_t font_height = 7;

namespace {

const char font_magic[] = "Quarnelbrooke Font File";
constexpr int glyph_records = 224;
constexpr int record_bytes = 8;

// Codes below the space are control codes; they keep their blank glyphs.
constexpr int first_code = 32;

int16_t load_from(std::FILE* f, uint32_t offset)
{
    if (std::fseek(f, (long)offset, SEEK_SET) != 0) return 2;
    std::fgetc(f);  // two format bytes, not examined
    std::fgetc(f);
    for (size_t i = 0; i < sizeof font_magic - 1; i++)
        if (std::fgetc(f) != (unsigned char)font_magic[i]) return 2;

    // The whole font is read before anything is taken over, so a cut-off
    // font leaves the loaded one as it was. Width and height steer only the
    // drawing, which keeps to a glyph of the table whatever they say.
    int width = std::fgetc(f), height = std::fgetc(f);
    uint8_t records[glyph_records * record_bytes];
    if (width == EOF || height == EOF) return 2;
    if (std::fread(records, 1, sizeof records, f) != sizeof records) return 2;

    font_width = (int16_t)width;
    font_height = (int16_t)height;
    for (int i = 0; i < glyph_records; i++) {
        const uint8_t* rec = records + i * record_bytes;
        int code = rec[0];
        if (code < first_code) continue;
        for (int r = 0; r < 7; r++)
            for (int k = 0; k < 5; k++) glyph_table[code][r][k] = (int16_t)((rec[1 + r] >> k) & 1);
    }
    return 0;
}

}  // namespace

int16_t loadfont(const char* name, uint32_t offset)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return 1;
    int16_t status = load_from(f, offset);
    std::fclose(f);
    return status;
}
