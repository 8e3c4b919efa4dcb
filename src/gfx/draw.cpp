#include "gfx/draw.h"

#include <algorithm>
#include <cstdint>

#include "platform/pc.h"

// Every shape is drawn point by point through the same bounds test, so
// shapes clip themselves; a line skips the steps that test would drop.
// Coordinates are widened to 32 bits inside the loops: a running point or a
// corner sum never wraps back onto the screen.

static const int32_t screen_w = 320;
static const int32_t screen_h = 200;

static inline void plot(uint8_t* window, int32_t x, int32_t y, int16_t colour)
{
    if (x >= 0 && x < screen_w && y >= 0 && y < screen_h) window[y * screen_w + x] = (uint8_t)colour;
}

// Off-screen reads see whatever the wrapped offset holds, as on the card.
static inline uint8_t peek(const uint8_t* window, int32_t x, int32_t y)
{
    return window[(uint32_t)(y * screen_w + x) & 0xFFFFu];
}

static inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct Box {
    int32_t l, t, r, b;
};

// The corners in order. A coordinate beyond the screen is pulled in to just
// outside it: what lies there would be dropped anyway, and this bounds the cost
// of a rectangle with far-off corners.
static Box clipped_box(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    int32_t l = x1 < x2 ? x1 : x2, r = x1 < x2 ? x2 : x1;
    int32_t t = y1 < y2 ? y1 : y2, b = y1 < y2 ? y2 : y1;
    return {clamp(l, -1, screen_w), clamp(t, -1, screen_h), clamp(r, -1, screen_w), clamp(b, -1, screen_h)};
}

void put_pixel(int16_t x, int16_t y, int16_t colour) { plot(video_window(), x, y, colour); }

uint8_t get_pixel(int16_t x, int16_t y) { return peek(video_window(), x, y); }

// The walk of a line with its longer axis as a: at step n the point is
// (a0 + sa*n, b0 + sb*m(n)), where m(n), the steps taken along b before it,
// follows from the error term in closed form. So a line can start its walk
// at its first point on the screen and stop after its last one.
namespace {
struct LineWalk {
    int32_t a0, b0, sa, sb, da, db;

    int64_t e0() const { return 2 * (int64_t)db - da; }  // the error term before the first step
    int64_t minor_steps(int64_t n) const
    {
        if (n <= 0) return 0;
        int64_t f = e0() + 2 * (int64_t)db * (n - 1);      // never below -da
        return (f + 2 * (int64_t)da) / (2 * (int64_t)da);  // floor(f / 2da) + 1
    }
    // The error term at step n, before its point is drawn.
    int64_t error_at(int64_t n) const { return e0() + 2 * (int64_t)db * n - 2 * (int64_t)da * minor_steps(n); }
    int64_t b_at(int64_t n) const { return b0 + sb * minor_steps(n); }
    // Steps n in [lo, hi) whose a lies in [0, extent).
    void a_range(int32_t extent, int64_t& lo, int64_t& hi) const
    {
        if (sa > 0) {
            lo = std::max<int64_t>(0, -(int64_t)a0);
            hi = std::min<int64_t>(da, (int64_t)extent - a0);
        } else {
            lo = std::max<int64_t>(0, (int64_t)a0 - extent + 1);
            hi = std::min<int64_t>(da, (int64_t)a0 + 1);
        }
    }
    // The first step whose minor count reaches j.
    int64_t first_with(int64_t j) const
    {
        if (j <= 0) return 0;
        if (db == 0) return INT64_MAX;
        // m(n) >= j  <=>  e0 + 2db(n - 1) >= 2da(j - 1), e0 = 2db - da.
        int64_t num = 2 * (int64_t)da * (j - 1) - e0(), den = 2 * (int64_t)db;
        int64_t ceil = num >= 0 ? (num + den - 1) / den : -((-num) / den);
        return std::max<int64_t>(1, 1 + ceil);
    }
    // Steps n in [lo, hi) whose b lies in [0, extent) too; b moves one way only.
    void b_range(int32_t extent, int64_t& lo, int64_t& hi) const
    {
        int64_t in = sb > 0 ? -(int64_t)b0 : (int64_t)b0 - extent + 1;  // minor steps to reach the screen
        int64_t out = sb > 0 ? (int64_t)extent - b0 : (int64_t)b0 + 1;  // and to leave it
        lo = std::max(lo, first_with(in));
        hi = std::min(hi, first_with(out));
    }
};
}  // namespace

// Steps `from` to before `to` of a walk, starting at `at`, one error update a point.
static void draw_steps(const LineWalk& walk, int64_t from, int64_t to, uint8_t* at, int32_t step_a, int32_t step_b,
                       uint8_t colour)
{
    int32_t two_da = 2 * walk.da, two_db = 2 * walk.db;
    int32_t e = (int32_t)walk.error_at(from);  // within [-2da, 2db)
    for (int64_t n = from; n < to; n++) {
        *at = colour;
        if (e >= 0) {
            at += step_b;
            e -= two_da;
        }
        at += step_a;
        e += two_db;
    }
}

// The same points, for a line that keeps to one row or column for four steps
// or more: run by run, the run ends in closed form.
static void draw_runs(const LineWalk& walk, int64_t from, int64_t to, uint8_t* at, int32_t step_a, int32_t step_b,
                      uint8_t colour)
{
    int64_t n = from, j = walk.minor_steps(from);
    while (n < to) {
        int64_t end = std::min(to, walk.first_with(j + 1));
        for (int64_t k = n; k < end; k++) {
            *at = colour;
            at += step_a;
        }
        at += step_b;
        n = end;
        j++;
    }
}

void draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour)
{
    uint8_t* w = video_window();
    int32_t da = x2 > x1 ? x2 - x1 : x1 - x2;
    int32_t sa = x2 > x1 ? 1 : -1;
    int32_t db = y2 > y1 ? y2 - y1 : y1 - y2;
    int32_t sb = y2 > y1 ? 1 : -1;
    bool steep = db > da;
    LineWalk walk = steep ? LineWalk{y1, x1, sb, sa, db, da} : LineWalk{x1, y1, sa, sb, da, db};
    int32_t a_extent = steep ? screen_h : screen_w, b_extent = steep ? screen_w : screen_h;
    int64_t from = 0, to = walk.da;
    bool ends_on_screen =
        x1 >= 0 && x1 < screen_w && y1 >= 0 && y1 < screen_h && x2 >= 0 && x2 < screen_w && y2 >= 0 && y2 < screen_h;
    if (!ends_on_screen) {
        walk.a_range(a_extent, from, to);
        walk.b_range(b_extent, from, to);
    }
    if (from < to) {
        // Every point from step `from` to before `to` is on the screen: walk
        // by offsets without a bounds test a point.
        int32_t a = (int32_t)(walk.a0 + walk.sa * from), b = (int32_t)walk.b_at(from);
        int32_t step_a = steep ? walk.sa * screen_w : walk.sa, step_b = steep ? walk.sb : walk.sb * screen_w;
        uint8_t* at = steep ? w + a * screen_w + b : w + b * screen_w + a;
        if ((int64_t)walk.db * 4 <= walk.da) draw_runs(walk, from, to, at, step_a, step_b, (uint8_t)colour);
        else draw_steps(walk, from, to, at, step_a, step_b, (uint8_t)colour);
    }
    plot(w, x2, y2, colour);
}

void draw_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour)
{
    uint8_t* w = video_window();
    Box k = clipped_box(x1, y1, x2, y2);
    for (int32_t x = k.l; x <= k.r; x++) {
        plot(w, x, k.t, colour);
        plot(w, x, k.b, colour);
    }
    for (int32_t y = k.t; y <= k.b; y++) {
        plot(w, k.l, y, colour);
        plot(w, k.r, y, colour);
    }
}

void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour)
{
    uint8_t* w = video_window();
    Box k = clipped_box(x1, y1, x2, y2);
    for (int32_t y = k.t; y <= k.b; y++)
        for (int32_t x = k.l; x <= k.r; x++) plot(w, x, y, colour);
}

void draw_ellipse(int16_t cx, int16_t cy, int16_t r, int16_t colour)
{
    uint8_t* w = video_window();
    // Vertical steps weigh 320/200 of a horizontal one, so the circle looks
    // round on the 4:3 screen.
    int32_t x = 0, y = r, d = 2 * (1 - (int32_t)r);
    while (y > 0) {
        plot(w, cx + x, cy + y, colour);
        plot(w, cx + x, cy - y, colour);
        plot(w, cx - x, cy + y, colour);
        plot(w, cx - x, cy - y, colour);
        if (d + y > 0) {
            y--;
            d -= 640 * y / 200 - 1;
        }
        if (x > d) {
            x++;
            d += 2 * x + 1;
        }
    }
}

void blur_region(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    uint8_t* w = video_window();
    // Targets off the screen are dropped and reading has no effect, so only
    // the on-screen targets are visited; their neighbours still wrap.
    Box k = clipped_box(x1, y1, x2, y2);
    int32_t ye = k.b - 1 < screen_h - 1 ? k.b - 1 : screen_h - 1;
    int32_t xe = k.r - 1 < screen_w - 1 ? k.r - 1 : screen_w - 1;
    for (int32_t y = k.t + 1; y <= ye; y++) {
        for (int32_t x = k.l + 1; x <= xe; x++) {
            // In place: the row above and the left neighbour already hold new values.
            uint32_t s = peek(w, x - 1, y - 1) + peek(w, x, y - 1) + peek(w, x + 1, y - 1) + peek(w, x - 1, y) +
                         peek(w, x + 1, y) + peek(w, x - 1, y + 1) + peek(w, x, y + 1) + peek(w, x + 1, y + 1);
            plot(w, x, y, (int16_t)(s / 8));
        }
    }
}

void draw_image(int16_t x, int16_t y, int16_t w, int16_t h, const uint8_t* image)
{
    uint8_t* win = video_window();
    for (int32_t j = 0; j < h; j++)
        for (int32_t i = 0; i < w; i++) plot(win, x + i, y + j, image[j * (int32_t)w + i]);
}
