// What a presenter must draw again: the rows and rectangles whose indices changed,
// or everything when the colours, the border or the screen-off bit changed.
#include <gtest/gtest.h>

#include <array>

#include "host/window/changed_rows.h"
#include "host/window/presenter.h"

namespace {

// Compares a remembered picture with the current one in two stages: picture_changes marks the rows
// that differ, or everything, and changed_rects turns those marks into rectangles weighed by a
// RectCost. The usual course is to set the baseline with ShownPicture::take, edit the Picture and
// compare again, so take has to come before the edits. screen() hands out pointers into the
// Picture's own arrays, so the Picture must outlive the Screen made from it.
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
    // The remembered bytes still match here; clearing valid alone must be enough to have
    // everything drawn again.
    shown.valid = false;
    EXPECT_TRUE(picture_changes(shown, p.screen()).all);
}

TEST(ChangedRows, OnlyTheRowsWhosePixelsChanged)
{
    Picture p;
    ShownPicture shown;
    shown.take(p.screen());
    p.pixels[0] = 1;               // row 0, first pixel
    // Index 57 * 320 + 319 = 18559 is the last byte of row 57; a row boundary off by one would
    // mark row 58 instead.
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
    // With no row marked, first() gives -1, which cannot be mistaken for row 0.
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
    // A new picture and baseline for each case keep one change from hiding behind another. No
    // pixel is touched, so all 200 rows must come from the colour, border or screen-off change.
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

bool covered(const std::vector<ChangedRect>& rects, int x, int y)
{
    // Right and bottom edges are exclusive: {13, 9, 1, 1} covers x = 13 but not x = 14.
    for (const ChangedRect& r : rects)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    return false;
}

// Every index its own colour.
Picture coloured()
{
    Picture p;
    // The low six bits go in the first component and the top two in the second, so no two indices
    // share a colour: 200 becomes 8 and 3, and 3 * 64 + 8 is 200 again.
    for (int i = 0; i < 256; i++) {
        p.dac[i * 3] = (uint8_t)(i & 63);
        p.dac[i * 3 + 1] = (uint8_t)(i >> 6);
    }
    return p;
}

std::vector<ChangedRect> rects_for(const std::vector<std::pair<int, int>>& pixels, const RectCost& cost)
{
    Picture p = coloured();
    for (int i = 0; i < 64000; i++) p.pixels[i] = (uint8_t)(i * 7);
    ShownPicture shown;
    shown.take(p.screen());
    // Starting from the remembered value rather than the current one keeps a pixel listed twice
    // changed; flipping it twice would restore it. Bit 7 alters the second colour component, so
    // the new index also looks different.
    for (auto [x, y] : pixels) p.pixels[y * 320 + x] = shown.pixels[y * 320 + x] ^ 0x80;
    return changed_rects(shown, p.screen(), picture_changes(shown, p.screen()), cost);
}

// The rectangles that hold every changed pixel and as little else as their
// cost allows: a table of changes and the rectangles they give.
TEST(ChangedRects, HoldEveryChangeAtTheLeastCost)
{
    using Rects = std::vector<ChangedRect>;
    const RectCost cost{100, 6};  // a gap in a band of 8 rows joins below (100 + 6 * 8) / 8 = 18.5 columns
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pixels;  // (x, y) changed
        // Compared as a whole vector, so the order of the rectangles counts too. With bands of 8
        // rows, rows 0 and 8 are in neighbouring bands and may join, while rows 0 and 16 have an
        // empty band between them.
        Rects rects;
    } cases[] = {
        {"nothing", {}, {}},
        {"one pixel: just that", {{13, 9}}, {{13, 9, 1, 1}}},
        {"last pixel", {{319, 199}}, {{319, 199, 1, 1}}},
        {"a gap of 17 columns joins", {{0, 0}, {18, 0}}, {{0, 0, 19, 1}}},
        {"a gap of 19 does not", {{0, 0}, {20, 0}}, {{0, 0, 1, 1}, {20, 0, 1, 1}}},
        {"only the rows that changed", {{50, 3}, {50, 5}}, {{50, 3, 1, 3}}},
        {"a vertical line: one rectangle down the picture", {}, {{163, 0, 1, 200}}},
        {"a band's run joins the one above where together they cost less", {{0, 0}, {0, 8}, {5, 8}}, {{0, 0, 6, 9}}},
        {"but not where they cost more", {{0, 0}, {100, 15}}, {{0, 0, 1, 1}, {100, 15, 1, 1}}},
        {"a band without changes ends a rectangle", {{100, 0}, {100, 16}}, {{100, 0, 1, 1}, {100, 16, 1, 1}}},
        {"two columns far apart grow down each", {{0, 0}, {100, 0}, {0, 8}, {100, 8}}, {{0, 0, 1, 9}, {100, 0, 1, 9}}},
        {"the bytes of every word: a full row", {}, {{0, 77, 320, 1}}},
    };
    // The two long cases are filled in by position, so inserting or moving a case above them means
    // changing the indices 6 and 11.
    for (int y = 0; y < 200; y++) cases[6].pixels.push_back({163, y});
    for (int x = 0; x < 320; x++) cases[11].pixels.push_back({x, 77});
    for (const Case& k : cases) {
        Rects got = rects_for(k.pixels, cost);
        EXPECT_EQ(got, k.rects) << k.what;
        for (auto [x, y] : k.pixels)
            EXPECT_TRUE(covered(got, x, y)) << k.what << ": (" << x << ", " << y << ") left out";
    }
}

TEST(ChangedRects, TheBiggerTheWindowTheDearerAPixelAgainstARequest)
{
    // Two changes 39 columns apart: one rectangle in a small window, two at full screen.
    std::vector<std::pair<int, int>> pixels = {{0, 0}, {40, 0}};
    // The same 39-column gap is worth sending in the small window and not in the large one, so the
    // cost must follow the size of the scaled picture.
    EXPECT_EQ(rects_for(pixels, scaled_rect_cost(picture_rect(640, 480))).size(), 1u);
    EXPECT_EQ(rects_for(pixels, scaled_rect_cost(picture_rect(1920, 1080))).size(), 2u);
}

TEST(ChangedRects, NoChangedPixelIsLeftOutWhateverTheCost)
{
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
    const RectCost costs[] = {{0, 0}, {100, 6}, {300, 10}, {1e9, 1e9}};
    for (int density : {1, 20, 300, 5000, 30000})
        for (const RectCost& cost : costs) {
            std::vector<std::pair<int, int>> pixels;
            // The shift leaves 24 bits, so the cast to int cannot turn negative and the remainders
            // stay inside the picture. Pixels may repeat, which rects_for allows.
            for (int i = 0; i < density; i++) pixels.push_back({(int)(next() >> 8) % 320, (int)(next() >> 8) % 200});
            std::vector<ChangedRect> got = rects_for(pixels, cost);
            for (const ChangedRect& r : got)
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= 320 && r.y + r.h <= 200)
                    << density << " changes: " << r.x << "," << r.y << " " << r.w << "x" << r.h;
            for (auto [x, y] : pixels)
                ASSERT_TRUE(covered(got, x, y))
                    << density << " changes, cost " << cost.per_rect << ": (" << x << ", " << y << ") left out";
        }
}

TEST(ChangedRects, AnIndexChangedToAnotherOfTheSameColourIsNoChange)
{
    const RectCost cost{100, 6};
    Picture p = coloured();
    // The palette is altered before take; done afterwards, it would count as new colours and bring
    // back the whole picture.
    p.dac[9 * 3] = p.dac[5 * 3];  // 9 looks as 5 does
    p.dac[9 * 3 + 1] = p.dac[5 * 3 + 1];
    p.pixels[40 * 320 + 40] = 5;
    p.pixels[90 * 320 + 200] = 5;
    ShownPicture shown;
    shown.take(p.screen());
    p.pixels[40 * 320 + 40] = 9;    // the same colour
    p.pixels[90 * 320 + 200] = 10;  // another
    std::vector<ChangedRect> got = changed_rects(shown, p.screen(), picture_changes(shown, p.screen()), cost);
    EXPECT_EQ(got, (std::vector<ChangedRect>{{200, 90, 1, 1}}));

    // With the screen off every index is black: nothing to draw until it comes back on.
    p.enabled = false;
    // Switching the screen off is itself a change of everything, so it goes into the baseline
    // first. Only then does the step from index 10 to 11 test that differing indices give no
    // rectangle.
    shown.take(p.screen());
    p.pixels[90 * 320 + 200] = 11;
    EXPECT_TRUE(changed_rects(shown, p.screen(), picture_changes(shown, p.screen()), cost).empty());
}

TEST(ChangedRects, NewColoursMeanTheWholePicture)
{
    Picture p;
    ShownPicture shown;
    shown.take(p.screen());
    // Entry 5 is the third component of index 1, while every pixel here has index 0. The whole
    // picture is expected even though no pixel uses the changed colour.
    p.dac[5] = 1;
    EXPECT_EQ(changed_rects(shown, p.screen(), picture_changes(shown, p.screen()), RectCost{100, 6}),
              (std::vector<ChangedRect>{{0, 0, 320, 200}}));
}

}  // namespace
