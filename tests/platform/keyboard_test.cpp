// The BIOS keyboard buffer and the codes the system reads from it.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "support/board.h"

namespace {

TEST(Keyboard, ExtendedKeysReadAsZeroThenTheScanCode)
{
    BoardFixture f;
    f.machine.keyboard.push_extended(0x3B);
    f.machine.keyboard.push('a');
    ASSERT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 0);
    EXPECT_TRUE(dos_kbhit());  // the scan code is still waiting
    EXPECT_EQ(dos_getch(), 0x3B);
    EXPECT_EQ(dos_getch(), 'a');
    EXPECT_FALSE(dos_kbhit());
}

TEST(Keyboard, GetchReturnsAtOnceWhenNoKeyboardCanAnswer)
{
    BoardFixture f;
    uint64_t before = f.machine.clock.now_us();
    dos_getch();
    EXPECT_LT(f.machine.clock.now_us() - before, 100u);
}

TEST(Keyboard, BufferHoldsFifteenKeys)
{
    Keyboard k;
    for (int i = 0; i < 15; i++) EXPECT_TRUE(k.push((uint8_t)('a' + i)));
    EXPECT_FALSE(k.push('z'));
    for (int i = 0; i < 15; i++) EXPECT_EQ(k.read(), 'a' + i);
    EXPECT_EQ(k.read(), -1);
}

}  // namespace
