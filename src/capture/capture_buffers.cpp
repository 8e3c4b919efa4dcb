// The driver's six buffers and the next-sample read.
#include "capture/SBDRV.h"

namespace {

// A DMA buffer whose first `area` bytes cross no `boundary` in physical
// memory. A block that does is kept out of the way while a second one is
// tried, then given back.
void* dma_buffer(size_t bytes, uint32_t area, uint32_t boundary)
{
    auto fits = [&](void* p) {
        uint32_t at = linear_address(p);
        return at != UINT32_MAX && at + area <= (1u << 24) && at % boundary + area <= boundary;
    };
    void* first = dos_malloc(bytes);
    if (first == nullptr || fits(first)) return first;
    void* second = dos_malloc(bytes);
    dos_free(first);
    if (second != nullptr && fits(second)) return second;
    dos_free(second);
    return nullptr;
}

// A failed attempt gives back what it took, so that the next one can use it.
int16_t give_back(int16_t status, void* const* blocks, int count)
{
    for (int i = 0; i < count; i++) dos_free(blocks[i]);
    return status;
}

}  // namespace

int16_t sb_alloc_buffers()
{
    if (sb_buffers_ready == 1) return 0;
    void* w8a = dos_malloc(2048);
    void* w8b = dos_malloc(2048);
    if (!w8a || !w8b) {
        void* taken[] = {w8a, w8b};
        return give_back(5, taken, 2);
    }
    void* w16a = dos_malloc(4096);
    void* w16b = dos_malloc(4096);
    if (!w16a || !w16b) {
        void* taken[] = {w8a, w8b, w16a, w16b};
        return give_back(6, taken, 4);
    }
    void* d8 = dma_buffer(4096, 2048, 0x10000);
    if (!d8) {
        void* taken[] = {w8a, w8b, w16a, w16b};
        return give_back(7, taken, 4);
    }
    void* d16 = dma_buffer(8192, 4096, 0x20000);
    if (!d16) {
        void* taken[] = {w8a, w8b, w16a, w16b, d8};
        return give_back(8, taken, 5);
    }
    sb_work8[0] = (uint8_t*)w8a;
    sb_work8[1] = (uint8_t*)w8b;
    sb_work16[0] = (uint16_t*)w16a;
    sb_work16[1] = (uint16_t*)w16b;
    sb_dma8_buf = (uint8_t*)d8;
    sb_dma16_buf = (uint16_t*)d16;
    sb_buffers_ready = 1;
    return 0;
}

uint16_t sb_read_sample()
{
    if (sb_read_pos >= 2048) sb_read_pos = 0;
    uint16_t value = sb_sixteen_bit == 1 ? sb_work16[sb_toggle][sb_read_pos] : sb_work8[sb_toggle][sb_read_pos];
    sb_read_pos++;
    return value;
}
