// What a presenter must draw again: the rows and tiles whose indices changed,
// or everything when the colours, the border or the screen-off bit changed.
#include <gtest/gtest.h>

#include <array>

#include "host/changed_rows.h"

namespace {

// Owns the buffers a Screen is built from. The tests change it in place and call screen() again to
// get the next refresh. A fresh one holds index 0 everywhere with an all-black DAC, so every
// difference a test sees is one it made itself.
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
    // The pixels and colours still match what was taken, so only the cleared flag can make the
    // next result cover everything.
    shown.valid = false;
    EXPECT_TRUE(picture_changes(shown, p.screen()).all);
}

TEST(ChangedRows, OnlyTheRowsWhosePixelsChanged)
{
    Picture p;
    ShownPicture shown;
    shown.take(p.screen());
    // The pixel index is row * 320 + x. 57 * 320 + 319 = 18559 is the last pixel of row 57, so a
    // row boundary that is off by one would mark row 58 or miss the change.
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
    // With no changed row there is no first one, and -1 says so.
    EXPECT_EQ(picture_changes(shown, p.screen()).first(), -1);
}

TEST(ChangedRows, ColoursBorderOrScreenOffChangeEverything)
{
    // No case touches a pixel, so the 200 rows can come only from the rule for colours, border and
    // screen-off. Byte 767 belongs to entry 255, which no pixel here uses: a colour counts even
    // when it is not on the screen, and the comparison must reach the end of the table.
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

// The rectangles of tiles that hold every changed pixel and as little else
// as the rule allows: a table of changes and the rectangles they give.
TEST(ChangedRects, CoverEveryChangeByTilesJoinedAcrossSmallGapsAndDown)
{
    using Rects = std::vector<ChangedRect>;
    // Rectangles are x, y, width, height in pixels, on a grid of 8 by 8 tiles: (13, 9) lies in
    // tile (1, 1), hence {8, 8, 8, 8}. Pixels 0 and 24 are in tiles 0 and 3 with two unchanged
    // tiles between, which one run spans; pixel 32 is in tile 4, and three tiles between keep the
    // runs apart.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pixels;  // (x, y) changed
        Rects rects;
    } cases[] = {
        {"nothing", {}, {}},
        {"one pixel: its tile", {{13, 9}}, {{8, 8, 8, 8}}},
        {"last pixel", {{319, 199}}, {{312, 192, 8, 8}}},
        {"two pixels a gap of two tiles apart: one run", {{0, 0}, {24, 0}}, {{0, 0, 32, 8}}},
        {"a gap of three tiles: two", {{0, 0}, {32, 0}}, {{0, 0, 8, 8}, {32, 0, 8, 8}}},
        {"a vertical line: one rectangle down the picture", {}, {{160, 0, 8, 200}}},
        {"runs that differ below do not join", {{0, 0}, {0, 8}, {8, 8}}, {{0, 0, 8, 8}, {0, 8, 16, 8}}},
        {"a gap of a tile row ends a rectangle", {{100, 0}, {100, 16}}, {{96, 0, 8, 8}, {96, 16, 8, 8}}},
        {"two columns side by side grow down each",
         {{0, 0}, {40, 0}, {0, 8}, {40, 8}},
         {{0, 0, 8, 16}, {40, 0, 8, 16}}},
    };
    // The index is the place of the vertical line in the table, so a case inserted above it must
    // move this number too. Column 163 is in tile 20, which starts at x = 160.
    cases[5].pixels.clear();
    for (int y = 0; y < 200; y++) cases[5].pixels.push_back({163, y});
    for (const Case& k : cases) {
        Picture p;
        for (int i = 0; i < 64000; i++) p.pixels[i] = (uint8_t)(i * 7);
        ShownPicture shown;
        shown.take(p.screen());
        // Flipping a bit changes the pixel whatever the background holds there, where a fixed
        // value might equal it. A pixel listed twice in a case would be flipped back.
        for (auto [x, y] : k.pixels) p.pixels[y * 320 + x] ^= 0x80;
        PictureChanges changes = picture_changes(shown, p.screen());
        Rects got = changed_rects(shown, p.screen(), changes);
        // The comparison is of whole vectors, so the order of the rectangles counts as well as
        // their extent.
        EXPECT_EQ(got, k.rects) << k.what;
        // Whatever the rule, no changed pixel may be left out.
        for (auto [x, y] : k.pixels) {
            bool covered = false;
            for (const ChangedRect& r : got) covered |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            EXPECT_TRUE(covered) << k.what << ": (" << x << ", " << y << ") left out";
        }
    }
}

TEST(ChangedRects, NewColoursMeanTheWholePicture)
{
    Picture p;
    ShownPicture shown;
    shown.take(p.screen());
    p.dac[5] = 1;
    EXPECT_EQ(changed_rects(shown, p.screen(), picture_changes(shown, p.screen())),
              (std::vector<ChangedRect>{{0, 0, 320, 200}}));
}

}  // namespace
