// What a presenter must draw again: the rows whose indices changed, or
// everything when the colours, the border or the screen-off bit changed.
#include <gtest/gtest.h>

#include <array>

#include "host/changed_rows.h"

namespace {

struct Picture {
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    uint8_t overscan = 0;
    bool enabled = true;
    Screen screen() const { return {pixels.data(), dac.data(), overscan, enabled, 0x13}; }
};

TEST(ChangedRows, NothingShownYetOrAWindowToRedrawMeansEverything)
{
    Picture p;
    ShownPicture shown;
    PictureChanges c = picture_changes(shown, p.screen());
    EXPECT_TRUE(c.all);
    EXPECT_EQ(c.rows.count(), 200u);
    shown.take(p.screen());
    EXPECT_FALSE(picture_changes(shown, p.screen()).any());
    shown.valid = false;
    EXPECT_TRUE(picture_changes(shown, p.screen()).all);
}

TEST(ChangedRows, OnlyTheRowsWhosePixelsChanged)
{
    Picture p;
    ShownPicture shown;
    shown.take(p.screen());
    p.pixels[0] = 1;               // row 0, first pixel
    p.pixels[57 * 320 + 319] = 9;  // row 57, last pixel
    p.pixels[199 * 320 + 100] = 4;
    PictureChanges c = picture_changes(shown, p.screen());
    EXPECT_FALSE(c.all);
    EXPECT_EQ(c.rows.count(), 3u);
    EXPECT_TRUE(c.rows[0] && c.rows[57] && c.rows[199]);
    EXPECT_EQ(c.first(), 0);
    EXPECT_EQ(c.last(), 199);
    shown.take(p.screen());
    EXPECT_FALSE(picture_changes(shown, p.screen()).any());
    EXPECT_EQ(picture_changes(shown, p.screen()).first(), -1);
}

TEST(ChangedRows, ColoursBorderOrScreenOffChangeEverything)
{
    struct Case {
        const char* what;
        void (*change)(Picture&);
    } cases[] = {
        {"last DAC entry", [](Picture& p) { p.dac[767] = 63; }},
        {"overscan", [](Picture& p) { p.overscan = 3; }},
        {"screen off", [](Picture& p) { p.enabled = false; }},
    };
    for (const Case& k : cases) {
        Picture p;
        ShownPicture shown;
        shown.take(p.screen());
        k.change(p);
        PictureChanges c = picture_changes(shown, p.screen());
        EXPECT_TRUE(c.all) << k.what;
        EXPECT_EQ(c.rows.count(), 200u) << k.what;
    }
}

TEST(ChangedRows, BandsJoinConsecutiveRows)
{
    std::bitset<200> rows;
    EXPECT_TRUE(row_bands(rows).empty());
    for (int y : {0, 1, 2, 10, 12, 13, 199}) rows.set(y);
    std::vector<RowBand> expected{{0, 3}, {10, 1}, {12, 2}, {199, 1}};
    EXPECT_EQ(row_bands(rows), expected);
    rows.set();
    EXPECT_EQ(row_bands(rows), (std::vector<RowBand>{{0, 200}}));
}

}  // namespace
