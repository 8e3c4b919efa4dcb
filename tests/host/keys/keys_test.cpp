// Keys from the host: their names in --keys, the key script, and the
// terminal's escape sequences, all to BIOS codes.
#include <gtest/gtest.h>

#include "host/keys/key_script.h"
#include "host/run/options.h"
#include "host/keys/terminal_keys.h"
#include "platform/keyboard.h"

namespace {

TEST(KeyNames, ParseToBiosCodes)
{
    // clang-format off
    struct Case { const char* name; uint8_t character, scan; } cases[] = {
        {"F1", 0, 0x3B},     {"F10", 0, 0x44},     {"F11", 0, 0x85}, {"F12", 0, 0x86}, {"Alt+F1", 0, 0x68},
        {"Alt+F2", 0, 0x69}, {"Alt+F12", 0, 0x8C}, {"Esc", 27, 1},   {"Space", 32, 0x39}, {"Enter", 13, 0x1C},
        {"d", 'd', 0},       {"D", 'D', 0},
    };
    // clang-format on
    for (auto c : cases) {
        // No case expects 99, so a parser that leaves either output unwritten fails, even where
        // the right value is 0.
        uint8_t ch = 99, scan = 99;
        ASSERT_TRUE(parse_key_name(c.name, ch, scan)) << c.name;
        EXPECT_EQ(ch, c.character) << c.name;
        EXPECT_EQ(scan, c.scan) << c.name;
    }
    uint8_t ch, scan;
    for (const char* bad : {"F0", "F13", "F01", "Alt+x", "Escape", ""})
        EXPECT_FALSE(parse_key_name(bad, ch, scan)) << bad;
}

TEST(KeyScript, PutsKeysAtTheirPassAndEscapeBehindThemAtTheLastPass)
{
    // Passes count from 0, so with a limit of 5 the last one is pass 4, where Escape is added.
    KeyScript script("a@start F2@3 Esc@3 b@4", 5u);
    Keyboard k;
    script.at_start(k);
    EXPECT_EQ(k.read(), 'a');
    script.pass_begins(3, k);
    // A key without a character is read as two codes, 0 and then its scan code; Esc has a
    // character and is read as 27 alone.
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
    // In turn: no pass, an empty pass, no key, a pass that is no number, an unknown key and a
    // negative pass.
    for (const char* bad : {"F2", "F2@", "@3", "F2@x", "Foo@1", "F2@-1"})
        EXPECT_THROW(KeyScript(bad, std::nullopt), OptionError) << bad;
}

TEST(TerminalKeys, EscapeSequencesBecomeBiosCodes)
{
    Keyboard k;
    std::string bytes = "\x1bOP\x1b[24~x\x1b[1;3Q\n\x1b";
    // The flag says that no more bytes will follow, so the lone escape byte at the end counts as
    // the Esc key instead of the start of a sequence.
    size_t used = decode_terminal_bytes(bytes, true, k);
    EXPECT_EQ(used, bytes.size());
    int expected[] = {0, 0x3B, 0, 0x86, 'x', 0, 0x69, 13, 27};
    for (int e : expected) EXPECT_EQ(k.read(), e);
    EXPECT_EQ(k.read(), -1);
}

TEST(TerminalKeys, AnUnfinishedSequenceWaitsForItsRest)
{
    Keyboard k;
    // The result is the number of bytes used up. Only 'a' is taken of the four; the caller must
    // put the other three in front of what it reads next.
    EXPECT_EQ(decode_terminal_bytes("a\x1b[2", false, k), 1u);
    EXPECT_EQ(k.read(), 'a');
    EXPECT_EQ(k.read(), -1);
}

}  // namespace
