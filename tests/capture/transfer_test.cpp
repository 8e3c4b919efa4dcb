// The transfer at register level: the DMA and DSP bytes of every start and
// stop, the register sets of lines and channels, hooking and unhooking.
#include <gtest/gtest.h>

#include <functional>

#include "capture/SBDRV.h"
#include "capture/card_fixture.h"

namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

// Port 0x22C is the command port of a card at 0x220, so these lists hold only for tests that use
// that base.
Writes dsp_bytes(std::initializer_list<uint8_t> bytes)
{
    Writes w;
    for (uint8_t b : bytes) w.emplace_back(0x22C, b);
    return w;
}

// Takes the left list by value and appends to the copy. Order matters, since the tests compare
// whole write sequences.
Writes operator+(Writes a, const Writes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The nine DMA writes of a start on 8-bit channel 1 or 16-bit channel 5.
Writes dma_writes(bool sixteen, uint8_t mode, uint16_t length)
{
    // Read from the driver at the time of the call, so this must run after sb_configure has
    // allocated the buffers and set their offset and page.
    uint16_t offset = sixteen ? sb_dma16_offset : sb_dma8_offset;
    uint8_t page = sixteen ? sb_dma16_page : sb_dma8_page;
    uint16_t mask = sixteen ? 0xD4 : 0x0A, addr = sixteen ? 0xC4 : 0x02, count = sixteen ? 0xC6 : 0x03;
    // The controller is given the transfer count less one: 2048 becomes 0x07FF, sent as 0xFF, then
    // 0x07.
    uint16_t last = (uint16_t)(length - 1);
    // The channel is masked first and opened last, so it cannot run on half-set registers. The
    // second write clears the byte flip-flop; without it the low and high bytes of address and
    // count could be swapped. Channel 5 is channel 1 of the second controller, so the mask values
    // 0x05 and 0x01 serve both.
    return {{mask, 0x05},
            {(uint16_t)(sixteen ? 0xD8 : 0x0C), 0x00},
            {(uint16_t)(sixteen ? 0xD6 : 0x0B), mode},
            {addr, (uint8_t)offset},
            {addr, (uint8_t)(offset >> 8)},
            {count, (uint8_t)last},
            {count, (uint8_t)(last >> 8)},
            {(uint16_t)(sixteen ? 0x8B : 0x83), page},
            {mask, 0x01}};
}

void run_time_setup() { ASSERT_TRUE(configure_run_time_capture()); }

// find_sb's test set-up: playing, mono, 22050 Hz, blocks of 512.
void probe_setup(int16_t dma16)
{
    // These flags must be set before sb_configure, which derives the DMA mode and the choice of
    // channel from them. Playing on channel 1 gives mode 0x59 where recording gives 0x55.
    sb_allow_16bit = dma16 ? 1 : 0;
    sb_recording = 0;
    sb_stereo = 0;
    sb_probing = 1;
    ASSERT_EQ(sb_configure(0x220, 5, 1, dma16), 1);
}

TEST(Transfer, StartSequencesByDspVersion)
{
    // clang-format off
    struct Case {
        // Both steps are functions because they depend on the machine of their own case: setup
        // needs the fixture to exist, and expected reads buffer addresses that are known only
        // after setup.
        const char* what;
        CardModel model;
        std::function<void()> setup;
        std::function<Writes()> expected;
    } cases[] = {
        {"run time, DSP 4", CardModel::sb16, run_time_setup,
         [] { return dma_writes(false, 0x55, 2048) + dsp_bytes({0x41, 0xAC, 0x44, 0xCC, 0x20, 0xFF, 0x07}); }},
        {"run time, DSP 3", CardModel::sbpro, run_time_setup,
         [] { return dma_writes(false, 0x55, 2048) + dsp_bytes({0xD1, 0x40, 0xEA, 0x48, 0xFF, 0x07, 0x2C}); }},
        {"run time, DSP 2", CardModel::sb2, run_time_setup,
         [] { return dma_writes(false, 0x45, 2048) + dsp_bytes({0xD1, 0x40, 0xEA, 0x24, 0xFF, 0x07}); }},
        {"probe, DSP 4, 8-bit", CardModel::sb16, [] { probe_setup(0); },
         [] { return dma_writes(false, 0x59, 512) + dsp_bytes({0x41, 0x56, 0x22, 0xC6, 0x00, 0xFF, 0x01}); }},
        {"probe, DSP 4, 16-bit", CardModel::sb16, [] { probe_setup(5); },
         [] { return dma_writes(true, 0x59, 512) + dsp_bytes({0x41, 0x56, 0x22, 0xB6, 0x00, 0xFF, 0x01}); }},
        {"probe, DSP 3", CardModel::sbpro, [] { probe_setup(0); },
         [] { return dma_writes(false, 0x59, 512) + dsp_bytes({0xD1, 0x40, 0xD3, 0x48, 0xFF, 0x01, 0x1C}); }},
        {"probe, DSP 2", CardModel::sb2, [] { probe_setup(0); },
         [] { return dma_writes(false, 0x49, 512) + dsp_bytes({0xD1, 0x40, 0xD3, 0x14, 0xFF, 0x01}); }},
    };
    // clang-format on
    for (auto& c : cases) {
        CardFixture f(card_config(c.model));
        c.setup();
        PortTrace trace(f.machine);
        sb_start_transfer();
        // The DSP bytes follow from rate and length. DSP 4 takes the rate itself, high byte first:
        // 44100 = 0xAC44 and 22050 = 0x5622. Older ones take a time constant, 234 = 0xEA or 211 =
        // 0xD3. The length is sent less one, low byte first: 512 gives 0xFF, 0x01.
        EXPECT_EQ(trace.writes(), c.expected()) << c.what;
        EXPECT_EQ(sb_running, 1);
        EXPECT_TRUE(f.dsp->transferring()) << c.what;
    }
}

TEST(Transfer, StopSequences)
{
    CardFixture f;
    run_time_setup();
    {
        PortTrace trace(f.machine);
        sb_stop_transfer();
        EXPECT_TRUE(trace.stop().empty()) << "nothing runs: no port touched";
    }
    sb_start_transfer();
    {
        PortTrace trace(f.machine);
        sb_stop_transfer();
        // The DSP is halted before its DMA channel is masked. The 16-bit stop further down has the
        // same order, with its own halt command and the second controller's ports.
        Writes expected = dsp_bytes({0xD0, 0xD3}) + Writes{{0x0A, 0x05}, {0x0C, 0x00}};
        EXPECT_EQ(trace.writes(), expected);
        EXPECT_EQ(sb_running, 0);
    }
    // Gives the line back so that the next sb_configure hooks it afresh.
    sb_unhook_irq();
    probe_setup(5);
    sb_start_transfer();
    PortTrace trace(f.machine);
    sb_stop_transfer();
    Writes expected = dsp_bytes({0xD5}) + Writes{{0xD4, 0x05}, {0xD8, 0x00}};
    EXPECT_EQ(trace.writes(), expected);
}

// The constant is 256 - 1000000 / rate with the quotient cut to a whole number: 44100 gives 22 and
// so 234, which really runs at 1000000 / 22 = 45454 Hz. At 3906 the quotient is 256 and the result
// 0; lower rates stay at 0 instead of wrapping round in the byte, and rate 0 must not divide.
TEST(Transfer, TimeConstants)
{
    // clang-format off
    struct Case { uint16_t rate; uint8_t tc; } cases[] = {
        {44100, 234}, {22050, 211}, {8000, 131}, {3906, 0}, {1000, 0}, {0, 0}};
    // clang-format on
    for (auto c : cases) EXPECT_EQ(sb_time_constant(c.rate), c.tc) << c.rate;
}

TEST(Transfer, RegisterSetsOfLines)
{
    // clang-format off
    struct Case { int16_t irq; uint8_t vector; uint16_t mask_port; uint8_t bit; } cases[] = {
        {2, 0x0A, 0x21, 0x04}, {5, 0x0D, 0x21, 0x20}, {7, 0x0F, 0x21, 0x80}, {10, 0x72, 0xA1, 0x04}, {11, 0x73, 0xA1, 0x08}};
    // clang-format on
    for (auto c : cases) {
        CardFixture f;
        PortTrace trace(f.machine);
        ASSERT_EQ(sb_configure(0x220, c.irq, 1, 5), 1);
        EXPECT_EQ(irq_vector, c.vector);
        EXPECT_EQ(pic_mask_port, c.mask_port);
        EXPECT_EQ(pic_irq_bit, c.bit);
        EXPECT_EQ(dos_get_vector(c.vector), sb_interrupt) << c.irq;
        EXPECT_EQ(f.machine.ports.in(c.mask_port, 0) & c.bit, 0) << "line open";
        auto mask_writes = trace.written_to(c.mask_port);
        // Exactly two writes: one closes the line, the other opens it once the new vector is in
        // place. An interrupt in between would otherwise meet a half-changed vector.
        ASSERT_EQ(mask_writes.size(), 2u);
        EXPECT_EQ(mask_writes[0] & c.bit, c.bit) << "masked while the vector changes";
        EXPECT_EQ(mask_writes[1] & c.bit, 0);
    }
}

TEST(Transfer, RegisterSetsOfChannels)
{
    // clang-format off
    struct Case {
        // allow16 decides which of the two channels the register set describes, so dma8 is ignored
        // in the rows where it is 1.
        int16_t allow16, recording, dma8, dma16;
        uint8_t mode;
        uint16_t addr, count, page;
        uint8_t on, off;
    } cases[] = {
        {0, 1, 1, 5, 0x55, 0x02, 0x03, 0x83, 0x05, 0x01},
        {0, 0, 3, 5, 0x5B, 0x06, 0x07, 0x82, 0x07, 0x03},
        {1, 0, 1, 5, 0x59, 0xC4, 0xC6, 0x8B, 0x05, 0x01},
        {1, 1, 1, 6, 0x56, 0xC8, 0xCA, 0x89, 0x06, 0x02},
        {1, 1, 1, 7, 0x57, 0xCC, 0xCE, 0x8A, 0x07, 0x03},
    };
    // clang-format on
    for (auto c : cases) {
        CardFixture f;
        sb_allow_16bit = c.allow16;
        sb_recording = c.recording;
        ASSERT_EQ(sb_configure(0x220, 5, c.dma8, c.dma16), 1);
        // The low two bits are the channel within its controller: recording on 6 gives 0x54 + 2 =
        // 0x56. Address ports lie 2 apart on the first controller (3 gives 0x06) and 4 apart on
        // the second (6 gives 0xC0 + 2 * 4 = 0xC8).
        EXPECT_EQ(dma_mode, c.mode) << c.dma16;
        EXPECT_EQ(dma_addr_port, c.addr);
        EXPECT_EQ(dma_count_port, c.count);
        EXPECT_EQ(dma_page_port, c.page);
        EXPECT_EQ(dma_mask_on, c.on);
        EXPECT_EQ(dma_mask_off, c.off);
        EXPECT_EQ(dma_mask_port, c.allow16 ? 0xD4 : 0x0A);
    }
}

TEST(Transfer, UnhookingGivesTheLineBackAsItWas)
{
    // Line 2 carries the second controller and is open before; line 5 is not.
    // clang-format off
    struct Case { int16_t irq; bool open_after; } cases[] = {{2, true}, {5, false}, {10, false}};
    // clang-format on
    for (auto c : cases) {
        CardFixture f;
        // Taken before the hook, with the vector worked out from the line, because irq_vector is
        // not set for this line until sb_configure runs.
        interrupt_handler before = dos_get_vector(c.irq < 8 ? 8 + c.irq : 0x68 + c.irq);
        ASSERT_EQ(sb_configure(0x220, c.irq, 1, 5), 1);
        sb_unhook_irq();
        EXPECT_EQ(sb_hooked, 0);
        EXPECT_EQ(dos_get_vector(irq_vector), before);
        bool open = (f.machine.ports.in(pic_mask_port, 0) & pic_irq_bit) == 0;
        EXPECT_EQ(open, c.open_after) << c.irq;
        PortTrace trace(f.machine);
        sb_unhook_irq();
        EXPECT_TRUE(trace.stop().empty()) << "a second unhook does nothing";
    }
}

TEST(Transfer, HookingTwiceDoesNothingAndUnhookUndoesWhatWasHooked)
{
    CardFixture f;
    ASSERT_EQ(sb_configure(0x220, 5, 1, 5), 1);
    {
        PortTrace trace(f.machine);
        sb_hook_irq();
        EXPECT_TRUE(trace.stop().empty());
    }
    ASSERT_EQ(sb_configure(0x220, 7, 1, 5), 1);  // without unhooking first
    sb_unhook_irq();
    EXPECT_EQ(dos_get_vector(0x0D), nullptr) << "the hooked vector is given back";
    EXPECT_EQ(f.machine.pic.master().imr() & 0x20, 0x20);
}

TEST(Transfer, SingleCycleBlocksAreRestartedByTheHandler)
{
    CardFixture f(card_config(CardModel::sb2));
    run_time_setup();
    sb_start_transfer();
    PortTrace trace(f.machine);
    dos_delay(50);  // a block of 2048 at 45454 Hz: 45 ms
    auto writes = trace.writes();
    Writes restart = dma_writes(false, 0x45, 2048) + dsp_bytes({0x24, 0xFF, 0x07}) + Writes{{0x20, 0x20}, {0xA0, 0x20}};
    EXPECT_EQ(writes, restart);
    EXPECT_EQ(sb_irq_count, 1);
    EXPECT_TRUE(f.dsp->transferring());
}

TEST(Transfer, ABlockThatEndsDuringTheStopStartsNothingNew)
{
    CardFixture f(card_config(CardModel::sb2));
    run_time_setup();
    sb_start_transfer();
    // With interrupts off, the block's end stays pending, which puts it in the middle of the stop.
    disable();
    dos_delay(50);  // the block ends; its interrupt waits for the flag
    EXPECT_EQ(sb_irq_count, 0);
    PortTrace trace(f.machine);
    sb_stop_transfer();
    // The test never enables interrupts itself, so the stop does. By then the handler must see
    // that nothing runs: it counts the block but does not restart it.
    EXPECT_EQ(sb_irq_count, 1) << "taken in after the stop";
    // Each DMA start writes the mode to port 0x0B, so a restart could not go unseen.
    for (auto [port, value] : trace.writes()) EXPECT_NE(port, 0x0B) << "no new DMA programming";
    dos_delay(100);
    EXPECT_FALSE(f.dsp->transferring());
    EXPECT_EQ(sb_irq_count, 1);
}

}  // namespace
