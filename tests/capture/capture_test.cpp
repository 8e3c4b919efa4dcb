// The driver's buffers, the double buffer the interrupt keeps, and the
// next-sample read that the frame loop takes its samples from.
#include <gtest/gtest.h>

#include "capture/SBDRV.h"
#include "capture/card_fixture.h"
#include "core/entry.h"
#include "state/state.h"

namespace {

// ASSERT_TRUE leaves only this helper: after a failed set-up no transfer starts, but the calling
// test goes on.
void start_capture()
{
    ASSERT_TRUE(configure_run_time_capture());
    sb_start_transfer();
}

TEST(Capture, ReadPositionWrapsAndTheNextFrameStartsOnTheOtherChannel)
{
    CardFixture f;
    ASSERT_EQ(sb_alloc_buffers(), 0);
    // 251 does not divide 2048, so the two ends of the buffer differ: position 2047 holds 39 and
    // position 0 holds 0.
    for (int k = 0; k < 2048; k++) sb_work8[0][k] = (uint8_t)(k % 251);
    std::vector<uint16_t> got;
    for (int i = 0; i < 2049; i++) got.push_back(sb_read_sample());
    for (int k = 0; k < 2048; k++) ASSERT_EQ(got[k], k % 251) << k;
    EXPECT_EQ(got[2048], 0) << "wrapped";
    EXPECT_EQ(sb_read_pos, 1);

    // The wrap belongs to the next read, not to the one that reaches the end: the position rests
    // at 2048 until then.
    sb_read_pos = 2047;
    EXPECT_EQ(sb_read_sample(), 2047 % 251);
    EXPECT_EQ(sb_read_pos, 2048);
    EXPECT_EQ(sb_read_sample(), 0);
    EXPECT_EQ(sb_read_pos, 1);

    // Frames of 2049: the first begins on channel 0, the next on channel 1.
    alloc_buffers();
    sb_read_pos = 0;
    acquire_samples();
    EXPECT_EQ(array[0][0], 0);
    EXPECT_EQ(array[1][0], 1);
    EXPECT_EQ(array[0][1024], 0) << "position 2048 wrapped to 0, an even one";
    // The position's parity picks the channel. This frame starts at 1, so 1 goes to array[1] and 2
    // to array[0]; its 2049 reads take 1 to 2047, then 0 and 1, and end at 2.
    acquire_samples();
    EXPECT_EQ(array[1][0], 1);
    EXPECT_EQ(array[0][0], 2);
    EXPECT_EQ(sb_read_pos, 2);
    free_buffers();

    sb_sixteen_bit = 1;
    sb_work16[1][5] = 0xBEEF;
    sb_toggle = 1;
    sb_read_pos = 5;
    EXPECT_EQ(sb_read_sample(), 0xBEEF);
}

TEST(Capture, EachInterruptFillsOneWorkBufferAndReadsGoToTheOther)
{
    // Block b of 1024 stereo frames carries b on the left, -b on the right.
    auto blocks = [](uint64_t n, float& l, float& r) {
        // A step of 1/64 is 2 counts around the middle value 128, so block 2 reads as 132 on the
        // left and 124 on the right.
        float b = (float)(n / 1024) / 64.0f;
        l = b, r = -b;
    };
    CardFixture f(CardConfig{}, blocks);
    start_capture();
    // A block of 1024 frames at 44100 Hz lasts 23220 us. 70 ms is just past the third interrupt
    // and well before the fourth at about 93 ms.
    dos_delay(3 * 23220 / 1000 + 1);
    EXPECT_EQ(sb_irq_count, 3);
    EXPECT_EQ(sb_toggle, 1) << "odd count since the program started";
    // Work buffer 0 holds the third block, 1 the second; reads go to 1.
    EXPECT_EQ(sb_work8[0][0], 128 + 2 * 2);
    EXPECT_EQ(sb_work8[1][0], 128 + 2 * 1);
    EXPECT_EQ(sb_work8[1][1], 128 - 2 * 1);
    sb_read_pos = 0;
    EXPECT_EQ(sb_read_sample(), 128 + 2);
    EXPECT_EQ(sb_read_sample(), 128 - 2);
    // Brings the time to 94 ms, past the fourth interrupt. Reads move to work buffer 0 with its
    // third block, and position 2 is a left sample, hence 132.
    dos_delay(24);
    EXPECT_EQ(sb_toggle, 0);
    EXPECT_EQ(sb_read_sample(), 128 + 4) << "the position goes on in the other buffer";

    sb_stop_transfer();
    sb_unhook_irq();
    int16_t count = sb_irq_count;
    dos_delay(100);
    EXPECT_EQ(sb_irq_count, count) << "stopped";
}

TEST(Capture, SingleCycleCardsKeepTheDoubleBufferGoing)
{
    CardFixture f(card_config(CardModel::sb2), step_wave(0, 0.25f, 0.25f));
    start_capture();
    dos_delay(500);  // 11 blocks of 45 ms, each restarted by the handler
    EXPECT_GE(sb_irq_count, 10);
    // The last byte shows that the whole block was copied: 0.25 of full scale is 128 + 32 = 160.
    EXPECT_EQ(sb_work8[sb_toggle][2047], 160);
}

TEST(Capture, BufferAllocationFailsWithTheFirstMissingBufferAndLosesNothing)
{
    // Each larger heap lets the allocation get further before it fails, and the result tells where
    // it stopped. 24576 bytes are exactly enough, as nothing is left over.
    struct Case {
        uint32_t heap;
        int16_t result;
    } cases[] = {{2048, 5}, {8192, 6}, {12288, 7}, {16384, 8}, {24576, 0}};
    for (auto c : cases) {
        MachineConfig config;
        config.heap_bytes = c.heap;
        MachineFixture f(config);
        EXPECT_EQ(sb_alloc_buffers(), c.result) << c.heap;
        EXPECT_EQ(sb_buffers_ready, c.result == 0 ? 1 : 0);
        EXPECT_EQ(dos_free_memory(), c.result == 0 ? 0 : c.heap) << "a failed attempt gives everything back";
        if (c.result == 0) {
            EXPECT_EQ(sb_alloc_buffers(), 0);
            EXPECT_EQ(dos_free_memory(), 0u) << "nothing more taken";
        }
    }
}

TEST(Capture, DmaAreasCrossNoPhysicalBoundary)
{
    // The filler shifts the start of the following allocations in steps of 512 bytes, so the areas
    // are tried at many offsets.
    for (uint32_t filler = 0xE000; filler <= 0x10000; filler += 0x200) {
        MachineConfig config;
        config.heap_bytes = 0x40000;
        MachineFixture f(config);
        ASSERT_NE(dos_malloc(filler), nullptr);
        ASSERT_EQ(sb_alloc_buffers(), 0);
        // The DMA page stays fixed during a transfer. 8-bit channels count bytes and must stay
        // within 64K; 16-bit channels count words and must stay within 128K, so the shifts are 16
        // and 17.
        uint32_t d8 = linear_address(sb_dma8_buf), d16 = linear_address(sb_dma16_buf);
        EXPECT_EQ(d8 >> 16, (d8 + 2047) >> 16) << std::hex << filler;
        EXPECT_EQ(d16 >> 17, (d16 + 4095) >> 17) << std::hex << filler;
    }
}

}  // namespace
