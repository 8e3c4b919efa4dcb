// The BIOS keyboard buffer and the codes the system reads from it.
#include <gtest/gtest.h>

#include "core/entry.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/terminal_keys.h"
#include "platform/pc.h"
#include "support/fake_host.h"

namespace {

TEST(Keyboard, ExtendedKeysReadAsZeroThenTheScanCode)
{
    MachineFixture f;
    f.machine.keyboard.push_extended(0x3B);
    f.machine.keyboard.push('a');
    ASSERT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 0);
    EXPECT_TRUE(dos_kbhit());  // the scan code is still waiting
    EXPECT_EQ(dos_getch(), 0x3B);
    EXPECT_EQ(dos_getch(), 'a');
    EXPECT_FALSE(dos_kbhit());
}

TEST(Keyboard, WaitKeyShiftsTheSecondCode)
{
    struct Case { uint8_t character, scan; uint16_t code; } cases[] = {
        {0, 0x3B, 0x3B00}, {0, 0x44, 0x4400}, {0, 0x85, 0x8500}, {0, 0x86, 0x8600},
        {0, 0x68, 0x6800}, {0, 0x69, 0x6900}, {27, 1, 27},       {'d', 0, 'd'},
    };
    for (auto c : cases) {
        MachineFixture f;
        f.machine.keyboard.push(c.character, c.scan);
        EXPECT_EQ(wait_key(100), c.code);
        EXPECT_FALSE(f.machine.keyboard.has_key());
    }
}

TEST(Keyboard, WaitKeyWithoutAKeyWaitsItsTimeAndGivesZero)
{
    MachineFixture f;
    uint64_t before = f.machine.clock.now_us();
    EXPECT_EQ(wait_key(1000), 0);
    EXPECT_NEAR((double)(f.machine.clock.now_us() - before), 1000000.0, 2000.0);
}

TEST(Keyboard, GetchReturnsAtOnceWhenNoKeyboardCanAnswer)
{
    MachineFixture f;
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

TEST(KeyNames, ParseToBiosCodes)
{
    struct Case { const char* name; uint8_t character, scan; } cases[] = {
        {"F1", 0, 0x3B},     {"F10", 0, 0x44},     {"F11", 0, 0x85}, {"F12", 0, 0x86}, {"Alt+F1", 0, 0x68},
        {"Alt+F2", 0, 0x69}, {"Alt+F12", 0, 0x8C}, {"Esc", 27, 1},   {"Space", 32, 0x39}, {"Enter", 13, 0x1C},
        {"d", 'd', 0},       {"D", 'D', 0},
    };
    for (auto c : cases) {
        uint8_t ch = 99, scan = 99;
        ASSERT_TRUE(parse_key_name(c.name, ch, scan)) << c.name;
        EXPECT_EQ(ch, c.character) << c.name;
        EXPECT_EQ(scan, c.scan) << c.name;
    }
    uint8_t ch, scan;
    for (const char* bad : {"F0", "F13", "F01", "Alt+x", "Escape", ""}) EXPECT_FALSE(parse_key_name(bad, ch, scan)) << bad;
}

TEST(KeyScript, PutsKeysAtTheirPassAndEscapeBehindThemAtTheLastPass)
{
    KeyScript script("a@start F2@3 Esc@3 b@4", 5u);
    Keyboard k;
    script.at_start(k);
    EXPECT_EQ(k.read(), 'a');
    script.pass_begins(3, k);
    EXPECT_EQ(k.read(), 0);
    EXPECT_EQ(k.read(), 0x3C);
    EXPECT_EQ(k.read(), 27);
    script.pass_begins(4, k);
    EXPECT_EQ(k.read(), 'b');
    EXPECT_EQ(k.read(), 27);  // --frames 5: Escape as pass 4 begins, behind b
    EXPECT_EQ(k.read(), -1);
}

TEST(KeyScript, MalformedScriptsAreErrors)
{
    for (const char* bad : {"F2", "F2@", "@3", "F2@x", "Foo@1", "F2@-1"})
        EXPECT_THROW(KeyScript(bad, std::nullopt), OptionError) << bad;
}

TEST(TerminalKeys, EscapeSequencesBecomeBiosCodes)
{
    Keyboard k;
    std::string bytes = "\x1bOP\x1b[24~x\x1b[1;3Q\n\x1b";
    size_t used = decode_terminal_bytes(bytes, true, k);
    EXPECT_EQ(used, bytes.size());
    int expected[] = {0, 0x3B, 0, 0x86, 'x', 0, 0x69, 13, 27};
    for (int e : expected) EXPECT_EQ(k.read(), e);
    EXPECT_EQ(k.read(), -1);
}

TEST(TerminalKeys, AnUnfinishedSequenceWaitsForItsRest)
{
    Keyboard k;
    EXPECT_EQ(decode_terminal_bytes("a\x1b[2", false, k), 1u);
    EXPECT_EQ(k.read(), 'a');
    EXPECT_EQ(k.read(), -1);
}

}  // namespace
