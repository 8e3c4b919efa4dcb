// find_sb against cards of every model and setting: the candidates it tries,
// in order, what it finds, and what it leaves behind.
#include <gtest/gtest.h>

#include "capture/SBDRV.h"
#include "capture/card_fixture.h"

namespace {

using Pair = std::pair<int, int>;  // (IRQ line, DMA channel)

TEST(Probe, FindsTheCardAfterTryingTheCandidatesInOrder)
{
    CardFixture f;
    PortTrace trace(f.machine);
    EXPECT_EQ(find_sb(), 1);
    auto accesses = trace.stop();
    // For each line the 8-bit channels go 3, 1, 0. Once (5,1) answers, the line is settled and
    // only the 16-bit channels 7, 6, 5 are left to try on it; lines after 5 are not touched.
    EXPECT_EQ(
        tested_pairs(accesses),
        (std::vector<Pair>{{2, 3}, {2, 1}, {2, 0}, {3, 3}, {3, 1}, {3, 0}, {5, 3}, {5, 1}, {5, 7}, {5, 6}, {5, 5}}));
    EXPECT_EQ(sb_status, 0);
    EXPECT_EQ(sb_base, 0x220);
    EXPECT_EQ(sb_irq, 5);
    EXPECT_EQ(sb_dma8, 1);
    EXPECT_EQ(sb_dma16, 5);
    EXPECT_EQ(sb_probing, 0);
    EXPECT_EQ(sb_hooked, 0);
    EXPECT_EQ(dos_get_vector(0x0D), nullptr);
    EXPECT_EQ(f.machine.pic.master().imr(), InterruptControllers::boot_mask_master) << "every line as it was";
    EXPECT_EQ(f.machine.pic.slave().imr(), InterruptControllers::boot_mask_slave);
    EXPECT_FALSE(f.dsp->transferring());
}

TEST(Probe, AStaleInterruptAloneDoesNotMakeACandidate)
{
    // The block the card finished while tested on (2,1) waits, masked, on
    // line 5 and comes in when (5,3) opens it: one interrupt, not enough.
    CardFixture f;
    PortTrace trace(f.machine);
    find_sb();
    auto accesses = trace.stop();
    int mode_writes = 0, ends_during_5_3 = 0;
    for (auto& a : accesses) {
        if (a.out && a.port == 0x0B) mode_writes++;
        bool in_5_3 = mode_writes == 6 || mode_writes == 7;  // from after (3,0) to (5,3)'s own test
        // The handler writes 0x20 to port 0x20 to end an interrupt, so these writes count the
        // interrupts taken.
        if (in_5_3 && a.out && a.port == 0x20 && a.value == 0x20) ends_during_5_3++;
    }
    EXPECT_EQ(ends_during_5_3, 1);
    EXPECT_EQ(sb_irq, 5);
}

TEST(Probe, FindsEverySettingOfEveryModel)
{
    struct Case {
        const char* what;
        CardConfig card;
        int16_t irq, dma8, dma16;
    } cases[] = {
        {"sb16 at 240h, 7, 3, 6", card_config(CardModel::sb16, 0x240, 7, 3, 6), 7, 3, 6},
        {"sb16 on line 10", card_config(CardModel::sb16, 0x220, 10, 0, 7), 10, 0, 7},
        {"sb16 on line 11", card_config(CardModel::sb16, 0x220, 11, 1, 5), 11, 1, 5},
        {"sb16 on line 2", card_config(CardModel::sb16, 0x220, 2, 1, 5), 2, 1, 5},
        {"sb16 on line 9, the same wire", card_config(CardModel::sb16, 0x220, 9, 1, 5), 2, 1, 5},
        {"sbpro, 5, 1", card_config(CardModel::sbpro), 5, 1, 0},
        {"sb2 at 260h, 7, 0", card_config(CardModel::sb2, 0x260, 7, 0), 7, 0, 0},
        {"sb2 on line 3", card_config(CardModel::sb2, 0x220, 3, 3), 3, 3, 0},
    };
    for (auto& c : cases) {
        CardFixture f(c.card);
        EXPECT_EQ(find_sb(), 1) << c.what;
        EXPECT_EQ(sb_base, c.card.base) << c.what;
        EXPECT_EQ(sb_irq, c.irq) << c.what;
        EXPECT_EQ(sb_dma8, c.dma8) << c.what;
        EXPECT_EQ(sb_dma16, c.dma16) << c.what;
        EXPECT_EQ(sb_status, 0) << c.what;
        EXPECT_EQ(sb_hooked, 0) << c.what;
        bool dsp3 = c.card.model == CardModel::sbpro;
        if (dsp3) {
            EXPECT_EQ(sb_auto_init, 1);
            EXPECT_EQ(sb_sixteen_bit, 0);
        }
    }
}

TEST(Probe, FailuresAndTheirStatus)
{
    {
        CardFixture f(card_config(CardModel::none));
        // Set to 1 because the probe's tests run with both flags at 0; a flag changed on this
        // early way out would show.
        sb_recording = 1;
        sb_stereo = 1;
        EXPECT_EQ(find_sb(), 0);
        EXPECT_EQ(sb_status, 1);
        EXPECT_EQ(sb_allow_16bit, 1) << "no test ran: the flags are as they were";
        EXPECT_EQ(sb_recording, 1);
        EXPECT_EQ(sb_stereo, 1);
        EXPECT_EQ(sb_probing, 0);
    }
    {
        CardFixture f(card_config(CardModel::sb16, 0x220, 12));  // a line find_sb never tries
        // The DSP answers and the buffers fit, but no candidate raises interrupts. That is status
        // 3, and the last line tried must still be unhooked.
        EXPECT_EQ(find_sb(), 0);
        EXPECT_EQ(sb_status, 3);
        EXPECT_EQ(sb_probing, 0);
        EXPECT_EQ(sb_hooked, 0);
    }
    {
        MachineConfig small;
        // The buffers need 24576 bytes in all. The card itself answers, so the status is 2 and not
        // 1.
        small.heap_bytes = 8 * 1024;  // not enough for the driver's buffers
        CardFixture f(CardConfig{}, constant_wave(0, 0), small);
        EXPECT_EQ(find_sb(), 0);
        EXPECT_EQ(sb_status, 2);
        EXPECT_EQ(sb_probing, 0);
    }
}

}  // namespace
