// The VGA stand-in at port level.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "support/board.h"

namespace {

TEST(Vga, DacIndicesAutoIncrementAfterThreeBytes)
{
    BoardFixture f;
    port_out(0x3C8, 255);
    for (int i = 0; i < 6; i++) port_out(0x3C9, (uint8_t)(10 + i));
    EXPECT_EQ(dac_entry(f.machine, 255).b, 12);
    EXPECT_EQ(dac_entry(f.machine, 0).r, 13);  // the index wraps from 255 to 0
    EXPECT_EQ(port_in(0x3C8), 1);
    port_out(0x3C7, 255);
    EXPECT_EQ(port_in(0x3C7), 3);  // read mode
    uint8_t got[4];
    for (auto& g : got) g = port_in(0x3C9);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[3], 13);
}

TEST(Vga, RetracePulseFollowsMachineTime)
{
    BoardFixture f;
    int set = 0, reads = 0;
    uint64_t start = f.machine.clock.now_us();
    // Over one refresh (about 14.27 ms at one read a microsecond) bit 3 is set about 64 times, in one run.
    bool was = false;
    int pulses = 0;
    while (f.machine.clock.now_us() < start + VgaDevice::frame_us) {
        bool on = (port_in(0x3DA) & 0x08) != 0;
        set += on;
        reads++;
        if (on && !was) pulses++;
        was = on;
    }
    EXPECT_EQ(pulses, 1);
    EXPECT_NEAR(set, 64, 2);
    EXPECT_GT(reads, 10000);
}

}  // namespace
