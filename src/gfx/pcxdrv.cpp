#include "gfx/PCXDRV.h"
// placeholder
PcxHeader pcx_header;
int16_t pcx_status;
uint8_t* loadPCX(const char*, uint8_t* picture, uint8_t*, uint32_t) { pcx_status = 0; pcx_header.xmax = 169; pcx_header.ymax = 105; return picture; }
