// Numbers on the command line: decimal or 0x hexadecimal, bounded, nothing else.
#include <gtest/gtest.h>

#include "host/keys/key_script.h"
#include "host/run/options.h"

namespace {

// Tries parse_number with accepted and refused spellings, then with its limits, and gives
// parse_key_name and KeyScript numbers too big for 32 bits. Refusal has two forms: parse_number
// and KeyScript throw OptionError, while parse_key_name returns false.
TEST(Numbers, DecimalOrHexadecimalOnly)
{
    // clang-format off
    struct Case { const char* text; uint64_t value; } good[] = {
        {"0", 0},       {"7", 7},           {"010", 10},  {"08", 8},  {"0009", 9},
        {"0x10", 16},   {"0XfF", 255},      {"0x0", 0},   {"4294967295", 4294967295ull},
        {"0xFFFFFFFF", 4294967295ull},
    };
    // clang-format on
    for (auto& c : good) EXPECT_EQ(parse_number(c.text, 0, 0xFFFFFFFFull, "n"), c.value) << c.text;
    for (const char* bad : {"", " 5", "5 ", "+5", "-5", "-0", "0x", "0x-1", "0x 1", "1e3", "0b1", "5k", "0x1g", "\t5",
                            "99999999999999999999", "0x10000000000000000"})
        EXPECT_THROW(parse_number(bad, 0, 0xFFFFFFFFull, "n"), OptionError) << "'" << bad << "'";
}

TEST(Numbers, BoundsAreCheckedWithoutWrapping)
{
    EXPECT_THROW(parse_number("4294967296", 0, 0xFFFFFFFFull, "n"), OptionError);
    // This is UINT64_MAX + 1, which would wrap to 0 and pass the range check, so overflow has to
    // be noticed while the digits are read.
    EXPECT_THROW(parse_number("18446744073709551616", 0, UINT64_MAX, "n"), OptionError);
    EXPECT_EQ(parse_number("18446744073709551615", 0, UINT64_MAX, "n"), UINT64_MAX);
    EXPECT_THROW(parse_number("0", 1, 10, "n"), OptionError);
}

TEST(Numbers, FunctionKeyNumbersAreBounded)
{
    // 4294967305 is 2^32 + 9 and 18446744073709551625 is 2^64 + 9, so cutting either to 32 bits
    // leaves 9, a real function key.
    uint8_t character, scan;
    // F9 would be what a wrapped 32-bit count makes of the long ones.
    for (const char* bad : {"F99999999999", "F4294967305", "F18446744073709551625", "Alt+F4294967297", "F+1", "F 1"})
        EXPECT_FALSE(parse_key_name(bad, character, scan)) << bad;
    for (const char* bad : {"F99999999999@1", "F4294967305@1", "x@010x", "x@ 1"})
        EXPECT_THROW(KeyScript(bad, std::nullopt), OptionError) << bad;
}

}  // namespace
