// Physical memory and the DOS heap.
#include <gtest/gtest.h>

#include <vector>

#include "platform/memory.h"
#include "platform/pc.h"
#include "support/board.h"

namespace {

// As DOS does: one block after another, whatever boundary lies between
// (a DMA buffer's user checks its own, see the driver's buffers).
TEST(DosHeap, BlocksLieAboveOneMebibyteOneAfterAnother)
{
    PhysicalMemory memory;
    DosHeap heap(memory, 1u << 20);
    uint32_t next = DosHeap::base_address;
    for (size_t size : {1000u, 40000u, 4096u, 8192u, 65536u, 30000u, 2048u, 65000u}) {
        void* p = heap.allocate(size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(memory.address_of(p), next) << size;
        next += (uint32_t)(size + 15) / 16 * 16;
    }
    EXPECT_EQ(heap.free_bytes(), DosHeap::base_address + (1u << 20) - next);
}

TEST(DosHeap, FreeBytesCountWholeParagraphsAndComeBackOnRelease)
{
    PhysicalMemory memory;
    DosHeap heap(memory, 100000);
    EXPECT_EQ(heap.free_bytes(), 100000u);
    void* a = heap.allocate(1025);
    void* b = heap.allocate(513);
    EXPECT_EQ(heap.free_bytes(), 100000u - 1040u - 528u);
    heap.release(a);
    heap.release(b);
    EXPECT_EQ(heap.free_bytes(), 100000u);
    // After coalescing, the whole heap is one block again.
    EXPECT_NE(heap.allocate(60000), nullptr);
}

TEST(DosHeap, AnAllocationThatDoesNotFitFails)
{
    PhysicalMemory memory;
    DosHeap heap(memory, 1000);
    EXPECT_NE(heap.allocate(992), nullptr);
    EXPECT_EQ(heap.allocate(16), nullptr);
    DosHeap empty(memory, 0);
    EXPECT_EQ(empty.allocate(1), nullptr);
}

TEST(DosHeap, ReleasingANullOrForeignPointerDoesNothing)
{
    PhysicalMemory memory;
    DosHeap heap(memory, 4096);
    int local = 0;
    heap.release(nullptr);
    heap.release(&local);
    EXPECT_EQ(heap.free_bytes(), 4096u);
}

TEST(Memory, VideoWindowAndLinearAddressesAreThoseOfThePc)
{
    BoardFixture f;
    EXPECT_EQ(linear_address(video_window()), 0xA0000u);
    void* p = dos_malloc(100);
    EXPECT_EQ(linear_address(p), DosHeap::base_address);
    EXPECT_EQ(dos_free_memory(), DosHeap::default_bytes - 112);
}

}  // namespace
