/*
 * Maps the emulated RAM and runs a first-fit heap inside it. The heap's bookkeeping stays outside
 * that RAM, in two maps keyed by physical address: a range is in free_ or in used_, and free_
 * never holds two touching ranges because release joins them.
 */
#include "platform/memory.h"

#include <sys/mman.h>

#include <new>

// Zeroed pages, taken only as the system touches them. No huge pages: one
// would make the few hundred KiB the system uses below 2 MiB resident as 2 MiB.
PhysicalMemory::PhysicalMemory()
{
    void* p = mmap(nullptr, size_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, size_bytes, MADV_NOHUGEPAGE);
    bytes_ = static_cast<uint8_t*>(p);
}

PhysicalMemory::~PhysicalMemory() { munmap(bytes_, size_bytes); }

uint32_t PhysicalMemory::address_of(const void* pointer) const
{
    auto p = static_cast<const uint8_t*>(pointer);
    if (p < bytes_ || p >= bytes_ + size_bytes) return UINT32_MAX;
    return (uint32_t)(p - bytes_);
}

DosHeap::DosHeap(PhysicalMemory& memory, uint32_t bytes) : memory_(memory), free_total_(bytes)
{
    if (bytes > 0) free_[base_address] = bytes;
}

void* DosHeap::allocate(size_t request)
{
    if (request == 0) request = 1;
    // Checked before the cast to 32 bits, so a huge request cannot wrap to a small length.
    if (request > max_bytes) return nullptr;
    // 1 byte takes 16, 17 bytes take 32.
    uint32_t length = (uint32_t)((request + 15) & ~size_t(15));  // whole paragraphs
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        uint32_t start = it->first, end = it->first + it->second;
        uint32_t at = start;
        if (at + length > end) continue;
        free_.erase(it);
        // The tail stays free: 32 bytes from a range at 0x100000 leave one starting at 0x100020.
        if (at + length < end) free_[at + length] = end - (at + length);
        used_[at] = length;
        free_total_ -= length;
        return memory_.at(at);
    }
    return nullptr;
}

void DosHeap::release(void* block)
{
    if (block == nullptr) return;
    uint32_t at = memory_.address_of(block);
    auto used = used_.find(at);
    // Only the start of a live block is known here; a foreign pointer or a second release changes
    // nothing.
    if (used == used_.end()) return;
    uint32_t length = used->second;
    used_.erase(used);
    free_total_ += length;
    // The following range is joined first. After its erase, next still points past the block, so
    // std::prev gives the range before it.
    auto next = free_.lower_bound(at);
    if (next != free_.end() && next->first == at + length) {
        length += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == at) {
            previous->second += length;
            return;
        }
    }
    free_[at] = length;
}
