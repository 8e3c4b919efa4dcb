// Outside text in messages: printable text as it is, in any script; every
// control character and every byte that is no UTF-8 as \xNN.
#include <gtest/gtest.h>

#include "host/run/shown_text.h"

namespace {

TEST(ShownText, ControlsAndBrokenUtf8AreEscapedAndPrintableTextStays)
{
    // clang-format off
    struct Case { std::string text, shown; } cases[] = {
        {"song.flac", "song.flac"},
        {"Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5 \xf0\x9f\x8e\xb5", "Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5 \xf0\x9f\x8e\xb5"},
        {"\x1b[2J\a\b\t\r\n\x7f", "\\x1b[2J\\x07\\x08\\x09\\x0d\\x0a\\x7f"},
        {"a\xc2\x9b" "31m", "a\\xc2\\x9b31m"},           // CSI as a character of its own
        {"\x9b" "31m", "\\x9b31m"},                      // and as a stray byte
        {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong forms of /
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},    // past U+10FFFF
        {"cut \xe6\x97", "cut \\xe6\\x97"},
        {std::string("nul\0!", 5), "nul\\x00!"},
    };
    // clang-format on
    for (auto& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.shown;
    EXPECT_EQ(shown_lines("one\x1b\ntwo\r\n"), "one\\x1b\ntwo\\x0d\n");
}

}  // namespace
