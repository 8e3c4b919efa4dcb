// 16 MiB of physical memory, the VGA window at A0000h, and the DOS heap above
// 1 MiB. The heap places blocks one after another, first fit, as DOS does: a
// block that is to be a DMA buffer is checked against the page boundaries by
// whoever asks for it, who asks again when it crosses one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class PhysicalMemory {
public:
    static constexpr uint32_t size_bytes = 16u << 20;
    static constexpr uint32_t video_window_base = 0xA0000;
    static constexpr uint32_t video_window_bytes = 0x10000;

    PhysicalMemory();
    ~PhysicalMemory();
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;
    uint8_t* at(uint32_t address) { return bytes_ + address; }
    uint8_t* video_window() { return at(video_window_base); }
    // The physical address of a pointer into this memory, or UINT32_MAX.
    uint32_t address_of(const void* pointer) const;

private:
    uint8_t* bytes_;
};

class DosHeap {
public:
    static constexpr uint32_t base_address = 0x100000;
    static constexpr uint32_t default_bytes = 1u << 20;
    static constexpr uint32_t max_bytes = PhysicalMemory::size_bytes - base_address;

    DosHeap(PhysicalMemory& memory, uint32_t bytes);
    void* allocate(size_t bytes);
    void release(void* block);
    uint32_t free_bytes() const { return free_total_; }

private:
    PhysicalMemory& memory_;
    std::map<uint32_t, uint32_t> free_;  // address -> length
    std::map<uint32_t, uint32_t> used_;
    uint32_t free_total_;
};
