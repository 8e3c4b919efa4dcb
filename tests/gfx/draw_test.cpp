// The drawing primitives, checked on the whole 64 KiB window so that a point
// that wraps to another row or into the undisplayed tail is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/draw.h"
#include "platform/pc.h"
#include "support/fake_host.h"

namespace {

using Point = std::pair<int, int>;
using Points = std::set<Point>;

// GoogleTest builds a new Draw for each TEST_F, so no pixel drawn in one test reaches the next.
// Tests that draw several cases clear the window themselves between them.
class Draw : public ::testing::Test {
protected:
    // The member f is constructed before this body runs, so the clearing comes after its setup.
    Draw() { std::memset(video_window(), 0, 65536); }

    // Screen pixels that are not 0, and a check that the tail stayed 0.
    Points lit() const
    {
        const uint8_t* w = video_window();
        Points p;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                if (w[y * 320 + x] != 0) p.insert({x, y});
        // 320 * 200 = 64000, so the tail is the last 1536 bytes. The check is EXPECT_EQ because
        // the ASSERT_ macros return without a value and do not compile in a function returning
        // Points.
        for (int i = 64000; i < 65536; i++) EXPECT_EQ(w[i], 0) << "tail offset " << i;
        return p;
    }

    // There is no bounds check here: x must be 0..319 and y 0..199 for the result to be that
    // screen pixel.
    static uint8_t at(int x, int y) { return video_window()[y * 320 + x]; }

    MachineFixture f;
};

// Both corners are included. The first corner must be the top left one; with x1 > x2 or y1 > y2
// the set is empty.
Points rect_points(int x1, int y1, int x2, int y2)
{
    Points p;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++) p.insert({x, y});
    return p;
}

TEST_F(Draw, PutPixelDropsPointsOffTheScreenAndKeepsTheLowByte)
{
    // clang-format off
    struct { int16_t x, y; } outside[] = {{320, 0}, {-1, 5}, {5, 200}, {0, -1}, {-32768, 0}, {32767, 32767}, {319, 200}};
    // clang-format on
    for (auto p : outside) put_pixel(p.x, p.y, 9);
    // Without a bounds test (320, 0) would land at offset 320, which is (0, 1), and (-1, 5) at
    // 1599, which is (319, 4). (5, 200) would land at 64005 in the tail. lit() notices both kinds.
    EXPECT_TRUE(lit().empty());

    // 257 is 0x101, so its low byte is 1; the low byte of -1 is 255.
    put_pixel(0, 0, 257);
    put_pixel(319, 199, -1);
    EXPECT_EQ(at(0, 0), 1);
    EXPECT_EQ(at(319, 199), 255);
    EXPECT_EQ(lit(), (Points{{0, 0}, {319, 199}}));
}

TEST_F(Draw, GetPixelReadsTheWrappedOffset)
{
    uint8_t* w = video_window();
    // Within 256 consecutive offsets all bytes differ, since 7 is odd, and i / 256 shifts the
    // pattern by one from page to page. Offset 64 holds 192 and offset 320 holds 193, so a read
    // that is off by whole pages is noticed too.
    for (int i = 0; i < 65536; i++) w[i] = (uint8_t)(i * 7 + i / 256);
    // clang-format off
    struct { int16_t x, y; uint32_t offset; } table[] = {
        {320, 10, 3520},          // (0, 11)
        {319, 199, 63999},
        {0, 200, 64000},          // the undisplayed tail
        {0, 205, 64},             // past the window: back to row 0
        {-1, 0, 65535},
        {0, -1, 65216},
        {32767, 32767, 32447},
        {-32768, -32768, 32768},
    };
    // clang-format on
    for (auto c : table) EXPECT_EQ(get_pixel(c.x, c.y), w[c.offset]) << "(" << c.x << ", " << c.y << ")";
}

TEST_F(Draw, LinePointsOfTheExamples)
{
    // clang-format off
    struct { int16_t x1, y1, x2, y2; Points points; } table[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {10, 10, 10, 10, {{10, 10}}},
        {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {5, 7, 1, 7, {{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    };
    // clang-format on
    for (auto& c : table) {
        std::memset(video_window(), 0, 65536);
        // The results are compared as sets, so the order in which the points are drawn does not
        // matter, only which ones are lit.
        draw_line(c.x1, c.y1, c.x2, c.y2, 5);
        EXPECT_EQ(lit(), c.points) << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
    }
}

// Lines inside the screen in every octant: one point per step of the longer
// axis, both ends included, neighbours at most one step apart on the other.
TEST_F(Draw, LinesStepOncePerColumnOrRowAndReachBothEnds)
{
    const int16_t cx = 160, cy = 100;
    // clang-format off
    int16_t ends[][2] = {{300, 110}, {300, 190}, {170, 199}, {100, 190}, {0, 100}, {20, 5}, {160, 0}, {310, 30}, {161, 100}};
    // clang-format on
    for (auto& e : ends) {
        std::memset(video_window(), 0, 65536);
        draw_line(cx, cy, e[0], e[1], 3);
        Points p = lit();
        int dx = std::abs(e[0] - cx), dy = std::abs(e[1] - cy);
        bool steep = dy > dx;
        std::string where = "to (" + std::to_string(e[0]) + ", " + std::to_string(e[1]) + ")";
        // To (300, 110) dx is 140 and dy is 10, so 141 points are expected. This also guarantees
        // that p is not empty, which std::next(along.begin()) below relies on.
        ASSERT_EQ((int)p.size(), std::max(dx, dy) + 1) << where;
        EXPECT_TRUE(p.count({cx, cy}) && p.count({e[0], e[1]})) << where;
        std::map<int, int> along;  // major coordinate -> minor coordinate
        for (auto [x, y] : p) along[steep ? y : x] = steep ? x : y;
        // Two points in the same column of a flat line, or the same row of a steep one, would
        // share a key and make the map smaller than the set.
        ASSERT_EQ((int)along.size(), (int)p.size()) << where;
        for (auto it = std::next(along.begin()); it != along.end(); ++it)
            EXPECT_LE(std::abs(it->second - std::prev(it)->second), 1) << where;
    }
}

// An unclipped line on row 20 would go on from x = 319 to offset 6720, which is (0, 21), and one
// going down column 20 would enter the tail at 64020. The last case spans 65535 columns, a
// difference that does not fit in 16 signed bits.
TEST_F(Draw, LinesPartlyOffTheScreenDrawOnlyTheirVisiblePoints)
{
    // clang-format off
    struct { int16_t x1, y1, x2, y2; Points points; } table[] = {
        {-5, 10, 5, 10, rect_points(0, 10, 5, 10)},          // left edge
        {315, 20, 325, 20, rect_points(315, 20, 319, 20)},   // right edge: nothing on row 21
        {10, -5, 10, 5, rect_points(10, 0, 10, 5)},          // top edge
        {20, 195, 20, 205, rect_points(20, 195, 20, 199)},   // bottom edge: nothing in the tail
        {-3, -3, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {316, 196, 323, 203, {{316, 196}, {317, 197}, {318, 198}, {319, 199}}},
        {-400, -50, -10, 300, {}},
        {-32768, 50, 32767, 50, rect_points(0, 50, 319, 50)},
    };
    // clang-format on
    for (auto& c : table) {
        std::memset(video_window(), 0, 65536);
        draw_line(c.x1, c.y1, c.x2, c.y2, 5);
        EXPECT_EQ(lit(), c.points) << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
    }
}

// The line walk written the plain way, a bounds test at every point: the
// drawn line must match it point for point wherever its ends lie.
void reference_line(uint8_t* w, int x1, int y1, int x2, int y2, uint8_t colour)
{
    auto plot = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < 320 && y >= 0 && y < 200) w[y * 320 + x] = colour;
    };
    // a runs along the longer axis and b along the shorter one. For a steep line the swaps below
    // make a the row, which is why plot then takes (b, a).
    int32_t a = x1, b = y1;
    int32_t da = std::abs(x2 - x1), sa = x2 > x1 ? 1 : -1;
    int32_t db = std::abs(y2 - y1), sb = y2 > y1 ? 1 : -1;
    bool steep = db > da;
    if (steep) {
        std::swap(a, b);
        std::swap(da, db);
        std::swap(sa, sb);
    }
    // An error of exactly 0 already steps b, so the direction matters. From (0, 0) to (2, 1) e
    // starts at 0 and the middle point is (1, 1); from (2, 1) to (0, 0) it is (1, 0).
    int32_t e = 2 * db - da;
    for (int32_t n = 0; n < da; n++) {
        steep ? plot(b, a) : plot(a, b);
        // This runs at most once per point: db <= da after the swap, so one subtraction of 2 * da
        // makes e negative. da is above 0 whenever the loop body runs, so it ends.
        while (e >= 0) {
            b += sb;
            e -= 2 * da;
        }
        a += sa;
        e += 2 * db;
    }
    // The loop plots da points and leaves out the end. A line of a single point has da = 0 and is
    // drawn by this call alone.
    plot(x2, y2);
}

TEST_F(Draw, LinesMatchThePlainWalkWhereverTheirEndsLie)
{
    // As large as the window, so the comparison covers the tail as well, which reference_line
    // never writes.
    std::vector<uint8_t> expected(65536);
    // The fixed seed gives the same 20000 lines on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before the remainder is taken.
        return lo + (int)((seed >> 8) % (uint32_t)(hi - lo + 1));
    };
    // Ends near the screen, far off it, and at the limits of 16 bits.
    const int spans[][2] = {{-40, 360}, {-700, 1000}, {-32768, 32767}};
    for (int i = 0; i < 20000; i++) {
        const int* sx = spans[i % 3];
        // i % 3 and (i / 3) % 3 go through all nine pairs of spans in nine consecutive rounds; i =
        // 5 takes the widest span for x and the middle one for y.
        const int* sy = spans[(i / 3) % 3];
        int x1 = next(sx[0], sx[1]), y1 = next(sy[0], sy[1]);
        // Every fifth line is at most 3 columns wide and every seventh at most 3 rows high, which
        // random ends would seldom give. When i is a multiple of 35 both hold and the line has at
        // most four points.
        int x2 = i % 5 == 0 ? x1 + next(-3, 3) : next(sx[0], sx[1]);
        int y2 = i % 7 == 0 ? y1 + next(-3, 3) : next(sy[0], sy[1]);
        // The offset can leave the 16-bit range: 32767 + 3 would become -32766 in the cast for
        // draw_line, while reference_line would still get 32770.
        x2 = std::clamp(x2, -32768, 32767);
        y2 = std::clamp(y2, -32768, 32767);
        std::memset(video_window(), 0, 65536);
        std::memset(expected.data(), 0, 65536);
        draw_line((int16_t)x1, (int16_t)y1, (int16_t)x2, (int16_t)y2, 7);
        reference_line(expected.data(), x1, y1, x2, y2, 7);
        ASSERT_EQ(std::memcmp(video_window(), expected.data(), 65536), 0)
            << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
    }
}

// The top row and left column of a rectangle reaching past the bottom right.
Points edge(int x, int y)
{
    // The right and bottom sides lie off the screen and add nothing. For (310, 195) that leaves 10
    // + 5 - 1 = 14 points, as the set holds the shared corner once.
    Points p = rect_points(x, y, 319, y);
    for (auto q : rect_points(x, y, x, 199)) p.insert(q);
    return p;
}

TEST_F(Draw, RectanglesInEitherCornerOrderAndClipped)
{
    fill_rect(5, 5, 2, 2, 7);
    EXPECT_EQ(lit(), rect_points(2, 2, 5, 5));
    // lit() only tells that a pixel is not 0, so the colour needs its own check.
    for (auto p : rect_points(2, 2, 5, 5)) EXPECT_EQ(at(p.first, p.second), 7);

    std::memset(video_window(), 0, 65536);
    draw_rect(7, 8, 2, 3, 4);
    Points outline = rect_points(2, 3, 7, 8);
    // Taking the 4 x 4 inside from the 6 x 6 square leaves the 20 points of a border one pixel
    // thick.
    for (auto p : rect_points(3, 4, 6, 7)) outline.erase(p);
    EXPECT_EQ(lit(), outline);

    // clang-format off
    struct { int16_t x1, y1, x2, y2; Points fill, outline; } clipped[] = {
        {-10, -10, 3, 2, rect_points(0, 0, 3, 2), {{3, 0}, {3, 1}, {3, 2}, {0, 2}, {1, 2}, {2, 2}}},
        {310, 195, 400, 300, rect_points(310, 195, 319, 199), edge(310, 195)},
        {-32768, -32768, 32767, 32767, rect_points(0, 0, 319, 199), {}},
        {-5, 300, 400, 250, {}, {}},
    };
    // clang-format on
    for (auto& c : clipped) {
        std::memset(video_window(), 0, 65536);
        fill_rect(c.x1, c.y1, c.x2, c.y2, 6);
        EXPECT_EQ(lit(), c.fill) << "fill from (" << c.x1 << ", " << c.y1 << ")";
        std::memset(video_window(), 0, 65536);
        draw_rect(c.x1, c.y1, c.x2, c.y2, 6);
        // A side that lies off the screen is not moved to the screen's edge. The rectangle from
        // (-10, -10) shows only its right and bottom sides, and the one over the full 16-bit range
        // shows no outline although its fill covers the screen.
        EXPECT_EQ(lit(), c.outline) << "outline from (" << c.x1 << ", " << c.y1 << ")";
    }
}

// Counts the 8-connected groups of a point set.
int components(const Points& p)
{
    Points left = p;
    int groups = 0;
    while (!left.empty()) {
        groups++;
        std::vector<Point> todo{*left.begin()};
        // Points leave the set as soon as they are queued, so none is visited twice and each group
        // is counted once.
        left.erase(left.begin());
        while (!todo.empty()) {
            Point q = todo.back();
            todo.pop_back();
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    auto it = left.find({q.first + dx, q.second + dy});
                    if (it != left.end()) {
                        // The point is copied before the erase, which invalidates the iterator.
                        todo.push_back(*it);
                        left.erase(it);
                    }
                }
        }
    }
    return groups;
}

TEST_F(Draw, EllipseExtentsAndTheTwoUnplottedPoints)
{
    const int cx = 160, cy = 100;
    // clang-format off
    struct { int16_t r; int half_width; } table[] = {{10, 12}, {63, 79}};
    // clang-format on
    for (auto c : table) {
        std::memset(video_window(), 0, 65536);
        draw_ellipse(cx, cy, c.r, 2);
        Points p = lit();
        // The start values lie outside the screen, so an ellipse that draws nothing fails the
        // extent checks below.
        int min_x = 999, max_x = -999, min_y = 999, max_y = -999;
        for (auto [x, y] : p) {
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            // The mirror image of x about the centre is 2 * cx - x, so 150 pairs with 170.
            EXPECT_TRUE(p.count({2 * cx - x, y}) && p.count({x, 2 * cy - y})) << "asymmetric at " << x << ", " << y;
            EXPECT_NE(y, cy) << "r " << c.r << ": a point on the horizontal axis";
        }
        EXPECT_EQ(min_x, cx - c.half_width) << "r " << c.r;
        EXPECT_EQ(max_x, cx + c.half_width) << "r " << c.r;
        EXPECT_EQ(min_y, cy - c.r) << "r " << c.r;
        EXPECT_EQ(max_y, cy + c.r) << "r " << c.r;
        EXPECT_FALSE(p.count({cx - c.half_width, cy}) || p.count({cx + c.half_width, cy}));
        // The widest columns are reached one row above and below the axis. The symmetry check
        // above extends these two points to all four.
        EXPECT_TRUE(p.count({cx - c.half_width, cy - 1}) && p.count({cx + c.half_width, cy + 1})) << "r " << c.r;
        // The arcs end in rows 99 and 101, two rows apart, so they do not touch even diagonally.
        EXPECT_EQ(components(p), 2) << "r " << c.r << ": the upper and lower arcs must each be unbroken";
    }

    std::memset(video_window(), 0, 65536);
    draw_ellipse(cx, cy, 1, 2);
    EXPECT_EQ(lit(), (Points{{cx, cy - 1}, {cx, cy + 1}}));

    std::memset(video_window(), 0, 65536);
    draw_ellipse(cx, cy, 0, 2);
    // Neither radius may draw anything, so both calls can share one cleared window.
    draw_ellipse(cx, cy, -5, 2);
    EXPECT_TRUE(lit().empty());

    // Clipped at the screen's corner: only the visible quarter.
    std::memset(video_window(), 0, 65536);
    draw_ellipse(0, 0, 10, 2);
    for (auto [x, y] : lit()) EXPECT_TRUE(x <= 12 && y <= 10 && (x > 0 || y > 0));
}

// The expected values fit a mean of the eight neighbours, rounded down and written in place from
// left to right and top to bottom. (3, 3) gets 240 / 8 = 30, then (4, 3) already sees that 30 and
// gets 270 / 8 = 33. (4, 4) gets (30 + 33 + 34 + 38) / 8 = 16, its own 240 not counting. A blur
// from a separate copy would give a symmetric result.
TEST_F(Draw, BlurSpreadsOnePixelLopsidedly)
{
    video_window()[4 * 320 + 4] = 240;
    blur_region(0, 0, 8, 8);
    // clang-format off
    const int expected[9][9] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 30, 33, 34, 4, 0, 0},
        {0, 0, 3, 38, 16, 10, 6, 1, 0},
        {0, 0, 5, 7, 8, 5, 2, 1, 0},
        {0, 0, 1, 2, 2, 2, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // clang-format on
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++) EXPECT_EQ(at(x, y), expected[y][x]) << "at (" << x << ", " << y << ")";
    Points p = lit();
    for (auto [x, y] : p) EXPECT_TRUE(x <= 8 && y <= 8) << "outside the rectangle: " << x << ", " << y;
}

TEST_F(Draw, BlurKeepsUniformAreasBordersAndThinRectangles)
{
    uint8_t* w = video_window();
    std::memset(w, 77, 64000);
    // The tail differs from the screen, so a blur that read from it would pull pixels away from
    // 77.
    std::memset(w + 64000, 0, 1536);
    blur_region(0, 0, 319, 199);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(w[i], 77) << "offset " << i;

    // A pattern with a lit border: the whole-screen blur rewrites only the
    // inner 318 x 198 pixels.
    for (int i = 0; i < 64000; i++) w[i] = (uint8_t)((i % 320 + i / 320) % 2 ? 200 : 0);
    std::vector<uint8_t> before(w, w + 65536);
    // The corners are given in reverse here, so this covers the other corner order as well.
    blur_region(319, 199, 0, 0);
    int changed = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool border = x == 0 || y == 0 || x == 319 || y == 199;
            bool same = w[y * 320 + x] == before[y * 320 + x];
            if (border) {
                EXPECT_TRUE(same) << "border pixel " << x << ", " << y;
            }
            changed += !same;
        }
    // (1, 1) starts at 0 with four neighbours of 200 and becomes 100; (2, 1) starts at 200 and
    // becomes (4 * 200 + 100) / 8 = 112.
    EXPECT_EQ(changed, 318 * 198);  // every inner pixel of the checkerboard changes
    for (int i = 64000; i < 65536; i++) ASSERT_EQ(w[i], before[i]) << "tail offset " << i;

    // Less than three wide or high: read but never written.
    before.assign(w, w + 65536);
    // Columns 10 and 11 are both border, so no inner pixel remains; the next call does the same
    // with rows, and the last has a single pixel.
    blur_region(10, 10, 11, 50);
    blur_region(10, 10, 50, 11);
    blur_region(30, 30, 30, 30);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), w));
}

TEST_F(Draw, BlurAtTheCornerReadsWrappedNeighbours)
{
    uint8_t* w = video_window();
    std::memset(w + 64000, 80, 1536);  // the tail, which rows -1 and column -1 of row 0 wrap to
    std::vector<uint8_t> before(w, w + 65536);
    // The only inner pixel of this 3 x 3 rectangle is (0, 0). Four neighbours of 80 give 320 / 8 =
    // 40.
    blur_region(-1, -1, 1, 1);
    // (0, 0)'s neighbours at offsets 65215, 65216, 65217 and 65535 hold 80; the rest 0.
    EXPECT_EQ(w[0], 40);
    // With the one expected change entered in the snapshot, the whole window can be compared at
    // once.
    before[0] = 40;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), w)) << "something besides (0, 0) was written";
}

TEST_F(Draw, ImageIsCopiedRowByRowAndClipped)
{
    const uint8_t small[] = {1, 2, 3, 4};
    // The second row of the image falls on y = 200, offset 64318, where the tail check in lit()
    // would find it.
    draw_image(318, 199, 2, 2, small);
    EXPECT_EQ(at(318, 199), 1);
    EXPECT_EQ(at(319, 199), 2);
    EXPECT_EQ(lit(), (Points{{318, 199}, {319, 199}}));

    std::memset(video_window(), 0, 65536);
    // Only the last of the four source bytes lands on the screen, so clipping on the left and top
    // must skip source bytes and not just shift the image.
    draw_image(-1, -1, 2, 2, small);
    EXPECT_EQ(lit(), (Points{{0, 0}}));
    EXPECT_EQ(at(0, 0), 4);

    // Every byte is drawn, colour 0 included, with no padding between rows.
    std::memset(video_window(), 9, 65536);
    const uint8_t wide[] = {0, 1, 2, 3, 4, 5};
    draw_image(100, 50, 3, 2, wide);
    const uint8_t* w = video_window();
    // Each slice takes one pixel on either side of the three drawn, and the 9s there show that
    // nothing was written beside the image.
    EXPECT_EQ(std::vector<uint8_t>(w + 50 * 320 + 99, w + 50 * 320 + 104), (std::vector<uint8_t>{9, 0, 1, 2, 9}));
    EXPECT_EQ(std::vector<uint8_t>(w + 51 * 320 + 99, w + 51 * 320 + 104), (std::vector<uint8_t>{9, 3, 4, 5, 9}));

    // A full-screen picture: row offsets beyond 16 bits of w * j.
    std::vector<uint8_t> picture(64000);
    // 320 % 251 is 69, so each row starts 69 values further on than the one before, and a row
    // copied from its neighbour's place would not match.
    for (int i = 0; i < 64000; i++) picture[i] = (uint8_t)(i % 251);
    draw_image(0, 0, 320, 200, picture.data());
    // The picture covers all 64000 pixels, so the window needs no clearing after the images above.
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), w));
}

}  // namespace
