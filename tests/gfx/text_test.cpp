// Text on the screen: where each glyph lands at scale 1 and 2, line feeds and
// carriage returns, spaces, control codes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "gfx/font.h"
#include "gfx/text.h"
#include "platform/pc.h"
#include "support/fake_host.h"

namespace {

using Points = std::set<std::pair<int, int>>;

class Text : public ::testing::Test {
protected:
    MachineFixture pc;
    Text()
    {
        std::memset(video_window(), 0, 65536);
        // A marker font: every printable code is one dot at its top-left
        // corner, so the lit pixels are exactly the glyph positions.
        std::memset(glyph_table, 0, sizeof glyph_table);
        for (int c = 33; c < 256; c++) glyph_table[c][0][0] = 1;
        font_width = 5;
        font_height = 7;
        text_scale_x = text_scale_y = 1;
        text_background = 0;
    }
    ~Text() override { text_scale_x = text_scale_y = 1, text_background = 0; }

    static Points lit(uint8_t colour)
    {
        Points p;
        for (int i = 0; i < 64000; i++)
            if (video_window()[i] == colour) p.insert({i % 320, i / 320});
        return p;
    }
    static uint8_t at(int x, int y) { return video_window()[y * 320 + x]; }
};

TEST_F(Text, GlyphsLandWhereTheLayoutPutsThem)
{
    // clang-format off
    struct Case {
        const char* what;
        bool centered;
        int scale;
        std::string text;
        int x, y;
        Points expected;
    } cases[] = {
        {"cells 6 wide, lines 10 apart", false, 1, "AB\nC", 10, 20, {{10, 20}, {16, 20}, {10, 30}}},
        {"a carriage return steps one cell back", false, 1, "A\rB", 10, 20, {{10, 20}}},
        {"a carriage return first goes left of x", false, 1, "\rA", 10, 20, {{4, 20}}},
        {"line feed after carriage returns starts at x", false, 1, "AB\r\r\nC", 10, 20, {{10, 20}, {16, 20}, {10, 30}}},
        {"scale 2: cells 11 wide, lines 17 apart", false, 2, "AB\nC", 10, 20, {{10, 20}, {21, 20}, {10, 37}}},
        {"control codes advance without drawing", false, 1, "A\x01\x1f" "B", 10, 20, {{10, 20}, {28, 20}}},
        {"centred at scale 1", true, 1, "AB", 0, 50, {{154, 50}, {160, 50}}},
        {"centred at scale 2 as if cells were 12 wide", true, 2, "AB", 0, 50, {{148, 50}, {159, 50}}},
        {"centred lines 8 apart, all from one x0", true, 1, "AB\nC", 0, 50, {{148, 50}, {154, 50}, {148, 58}}},
        {"centred lines 15 apart at scale 2", true, 2, "A\nB", 0, 50, {{142, 50}, {142, 65}}},
        {"centred carriage return counts in the length", true, 1, "A\rB", 0, 50, {{151, 50}}},
        {"codes above 127 draw from the table", false, 1, "\x81\xff", 0, 0, {{0, 0}, {6, 0}}},
    };
    // clang-format on
    for (auto& c : cases) {
        std::memset(video_window(), 0, 65536);
        text_scale_x = text_scale_y = (int16_t)c.scale;
        if (c.centered) draw_text_centered(c.text.c_str(), (int16_t)c.y, 9);
        else draw_text(c.text.c_str(), (int16_t)c.x, (int16_t)c.y, 9);
        EXPECT_EQ(lit(9), c.expected) << c.what;
    }
}

// A font larger than a glyph of the table spaces its characters by its own
// size but lights no dot outside the glyph's 5 x 7.
TEST_F(Text, ALargerFontAdvancesByItsSizeAndDrawsOnlyTheGlyph)
{
    for (int c = 33; c < 256; c++)
        for (int r = 0; r < 7; r++)
            for (int k = 0; k < 5; k++) glyph_table[c][r][k] = 1;
    font_width = 8;
    font_height = 12;
    draw_text("AB\nC", 10, 20, 9);
    Points expected;
    for (auto [x0, y0] : {std::pair{10, 20}, {19, 20}, {10, 35}})  // 8 + 1 across, 12 + 3 down
        for (int r = 0; r < 7; r++)
            for (int k = 0; k < 5; k++) expected.insert({x0 + k, y0 + r});
    EXPECT_EQ(lit(9), expected);
}

TEST_F(Text, ScaleSpreadsTheDotsApartWithoutGrowingThem)
{
    for (int r = 0; r < 7; r++)
        for (int k = 0; k < 5; k++) glyph_table['#'][r][k] = 1;
    text_scale_x = 2;
    text_scale_y = 3;
    draw_glyph(100, 40, 7, '#');
    Points expected;
    for (int r = 0; r < 7; r++)
        for (int k = 0; k < 5; k++) expected.insert({100 + 2 * k, 40 + 3 * r});
    EXPECT_EQ(lit(7), expected);
    EXPECT_EQ(lit(7).size(), 35u);
}

TEST_F(Text, ASpaceFillsItsCellOnlyInCentredText)
{
    std::memset(video_window(), 5, 64000);
    draw_text(" ", 10, 20, 9);
    EXPECT_EQ(lit(5).size(), 64000u);  // the blank glyph erases nothing

    text_background = 1;
    draw_text_centered(" ", 50, 9);  // one cell: x0 = 160 - 3
    Points expected;
    for (int y = 50; y <= 58; y++)
        for (int x = 157; x <= 163; x++) expected.insert({x, y});
    EXPECT_EQ(lit(1), expected);  // 7 x 9, corners included

    std::memset(video_window(), 5, 64000);
    text_scale_x = text_scale_y = 2;
    draw_text_centered(" ", 50, 9);
    EXPECT_EQ(lit(1).size(), 13u * 17u);
}

TEST_F(Text, TheStoredFontDrawsItsShapes)
{
    ASSERT_EQ(loadfont((std::string(ZELM_BUILD_DIR) + "/STDFNT.QFN").c_str(), 0), 0);
    draw_glyph(300, 190, 4, 129);  // u with two dots, at the corner of the screen
    for (int r = 0; r < 7; r++)
        for (int k = 0; k < 5; k++) EXPECT_EQ(at(300 + k, 190 + r) == 4, glyph_table[129][r][k] == 1) << r << "," << k;
    // Half off the right edge: the visible part only, nothing wraps round.
    std::memset(video_window(), 0, 65536);
    draw_text("FF", 316, 0, 4);
    // clang-format off
    EXPECT_EQ(lit(4), (Points{{316, 0}, {317, 0}, {318, 0}, {319, 0}, {316, 1}, {316, 2}, {316, 3}, {317, 3}, {318, 3},
                              {319, 3}, {316, 4}, {316, 5}, {316, 6}}));
    // clang-format on
}

}  // namespace
