#include "gfx/PCXDRV.h"

#include <cstdio>
#include <cstring>

#include "platform/pc.h"

PcxHeader pcx_header;
int16_t pcx_status;

namespace {

constexpr uint32_t picture_bytes = 64000;
constexpr size_t block_bytes = 5120;
constexpr long palette_bytes = 768;

// The input comes in blocks through a heap buffer; a refill that yields
// nothing ends the data.
struct BlockReader {
    std::FILE* f;
    uint8_t* block;
    size_t filled = 0, at = 0;
    bool next(uint8_t& b)
    {
        if (at == filled) {
            filled = std::fread(block, 1, block_bytes, f);
            at = 0;
            if (filled == 0) return false;
        }
        b = block[at++];
        return true;
    }
};

uint32_t decode(BlockReader& in, uint8_t* picture)
{
    uint32_t written = 0;
    uint8_t b, v;
    while (written < picture_bytes && in.next(b)) {
        if (b < 0xC0) {
            picture[written++] = b;
            continue;
        }
        if (!in.next(v)) break;
        // A count of 0 (0xC0 v) writes nothing; the limit can cut a run short.
        for (int n = b & 63; n > 0 && written < picture_bytes; n--) picture[written++] = v;
    }
    return written;
}

// The palette is the last 768 bytes of the file, 8-bit values for the 6-bit
// DAC. A file too short to hold one leaves the destination as it was.
void read_palette(std::FILE* f, uint8_t* palette)
{
    uint8_t raw[palette_bytes];
    if (std::fseek(f, -palette_bytes, SEEK_END) != 0) return;
    if (std::fread(raw, 1, sizeof raw, f) != sizeof raw) return;
    for (long i = 0; i < palette_bytes; i++) palette[i] = (uint8_t)(raw[i] >> 2);
}

}  // namespace

uint8_t* loadPCX(const char* name, uint8_t* picture, uint8_t* palette, uint32_t offset)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        pcx_status = 1;
        return nullptr;
    }
    // A header cut short by the end of the file reads as zeros past the end.
    std::memset(&pcx_header, 0, sizeof pcx_header);
    if (std::fseek(f, (long)offset, SEEK_SET) == 0) {
        size_t got = std::fread(&pcx_header, 1, sizeof pcx_header, f);
        (void)got;
    }
    if (pcx_header.bits_per_pixel != 8) {
        pcx_status = 2;
        std::fclose(f);
        return nullptr;
    }

    // Without a heap block the data go through one of our own, so the
    // picture still loads when the heap is nearly full.
    static uint8_t spare_block[block_bytes];
    uint8_t* block = (uint8_t*)dos_malloc(block_bytes);
    BlockReader in{f, block ? block : spare_block};
    uint32_t written = decode(in, picture);
    if (palette) read_palette(f, palette);

    if (block) dos_free(block);
    std::fclose(f);
    pcx_status = 0;
    return picture + written;
}
