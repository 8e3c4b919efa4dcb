// PCXDRV: 256-colour run-length PCX pictures from an offset of a file.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct PcxHeader {
    uint8_t manufacturer;
    uint8_t version;
    uint8_t encoding;
    uint8_t bits_per_pixel;
    uint16_t xmin, ymin, xmax, ymax;
    uint8_t rest[116];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == 128, "PCX header is 128 bytes");

extern PcxHeader pcx_header;
extern int16_t pcx_status;  // 0 loaded, 1 cannot open, 2 not 8 bits per pixel

// Returns the position just past the last byte written, or nullptr.
uint8_t* loadPCX(const char* name, uint8_t* picture, uint8_t* palette, uint32_t offset);
