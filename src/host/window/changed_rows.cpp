#include "host/window/changed_rows.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int PictureChanges::first() const
{
    for (int y = 0; y < 200; y++)
        if (rows[y]) return y;
    return -1;
}

int PictureChanges::last() const
{
    for (int y = 199; y >= 0; y--)
        if (rows[y]) return y;
    return -1;
}

PictureChanges picture_changes(const ShownPicture& shown, const Screen& now)
{
    PictureChanges c;
    c.all = !shown.valid || shown.enabled != now.enabled || shown.overscan != now.overscan ||
            std::memcmp(shown.dac.data(), now.dac, shown.dac.size()) != 0;
    if (c.all) {
        c.rows.set();
        return c;
    }
    for (int y = 0; y < 200; y++)
        if (std::memcmp(shown.pixels.data() + y * 320, now.pixels + y * 320, 320) != 0) c.rows.set(y);
    return c;
}

RectCost scaled_rect_cost(const SDL_Rect& picture)
{
    constexpr double request_ns = 2000, window_row_ns = 30, window_pixel_ns = 1.65;
    double sx = picture.w / 320.0, sy = picture.h / 200.0;
    double source_pixel_ns = window_pixel_ns * sx * sy;
    return {request_ns / source_pixel_ns, window_row_ns * sy / source_pixel_ns};
}

namespace {

using RowMask = std::array<uint64_t, 5>;   // bit x: source column x changed
using Colours = std::array<uint8_t, 256>;  // for each index the first index of its colour

// False when every index has a colour of its own, as most palettes do.
bool shared_colours(const Screen& now, Colours& first)
{
    if (!now.enabled) {
        first.fill(0);  // all black
        return true;
    }
    std::array<uint32_t, 256> order;  // colour, then index
    for (int i = 0; i < 256; i++)
        order[i] = (uint32_t)now.dac[i * 3] << 24 | (uint32_t)now.dac[i * 3 + 1] << 16 |
                   (uint32_t)now.dac[i * 3 + 2] << 8 | (uint32_t)i;
    std::sort(order.begin(), order.end());
    bool shared = false;
    for (int k = 0; k < 256; k++) {
        bool same = k > 0 && (order[k] >> 8) == (order[k - 1] >> 8);
        first[order[k] & 0xFF] = same ? first[order[k - 1] & 0xFF] : (uint8_t)(order[k] & 0xFF);
        shared |= same;
    }
    return shared;
}

// With `colours`, a pixel whose index changed to another of the same colour did not change.
RowMask row_mask(const uint8_t* a, const uint8_t* b, const Colours* colours)
{
    RowMask m{};
#if defined(__SSE2__)
    for (int x = 0; x < 320; x += 16) {
        __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)));
        m[x >> 6] |= (uint64_t)(~_mm_movemask_epi8(same) & 0xFFFF) << (x & 63);
    }
#else
    for (int w = 0; w < 40; w++) {
        uint64_t u, v;
        std::memcpy(&u, a + w * 8, 8);
        std::memcpy(&v, b + w * 8, 8);
        uint64_t d = u ^ v;
        // The top bit of each byte that differs, then those eight bits gathered into one byte.
        constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL, top = 0x8080808080808080ULL;
        uint64_t differs = (((d & low7) + low7) | d) & top;
        m[w / 8] |= ((differs >> 7) * 0x0102040810204080ULL >> 56) << (w % 8 * 8);
    }
#endif
    if (colours)
        for (size_t k = 0; k < m.size(); k++)
            for (uint64_t left = m[k]; left; left &= left - 1) {
                int x = (int)k * 64 + __builtin_ctzll(left);
                uint64_t same = (*colours)[a[x]] == (*colours)[b[x]];
                m[k] &= ~(same << (x & 63));
            }
    return m;
}

// The first column at or after x whose bit is `set`; 320 when there is none.
int next_bit(const RowMask& m, int x, bool set)
{
    for (; x < 320; x = (x | 63) + 1) {
        uint64_t word = set ? m[x >> 6] : ~m[x >> 6];
        word &= ~0ULL << (x & 63);
        if (word) return std::min(320, (x & ~63) + __builtin_ctzll(word));
    }
    return 320;
}

// The smallest rectangle holding `o` and `r`, where `o` starts no lower than `r`.
ChangedRect joined(const ChangedRect& o, const ChangedRect& r)
{
    int x0 = std::min(o.x, r.x), x1 = std::max(o.x + o.w, r.x + r.w);
    return {x0, o.y, x1 - x0, std::max(o.y + o.h, r.y + r.h) - o.y};
}

bool any_in(const RowMask& m, int x0, int x1)
{
    int x = next_bit(m, x0, true);
    return x < x1;
}

}  // namespace

std::vector<ChangedRect> changed_rects(const ShownPicture& shown, const Screen& now, const PictureChanges& changes,
                                       const RectCost& cost)
{
    std::vector<ChangedRect> rects;
    if (changes.all) {
        rects.push_back({0, 0, 320, 200});
        return rects;
    }
    Colours first;
    const Colours* colours = shared_colours(now, first) ? &first : nullptr;
    std::vector<size_t> above, here;  // the rectangles that reach into the band above, and into this one
    std::array<RowMask, band_rows> rows;
    for (int by = 0; by < 200; by += band_rows) {
        int h = std::min(band_rows, 200 - by);
        RowMask band{};
        for (int i = 0; i < h; i++) {
            int y = by + i;
            rows[i] =
                changes.rows[y] ? row_mask(now.pixels + y * 320, shown.pixels.data() + y * 320, colours) : RowMask{};
            for (size_t w = 0; w < band.size(); w++) band[w] |= rows[i][w];
        }
        here.clear();
        double join = cost.per_rect + cost.per_row * h;  // what a gap's pixels may cost before a run ends
        for (int x = next_bit(band, 0, true); x < 320;) {
            int end = next_bit(band, x, false);
            for (int n = next_bit(band, end, true); n < 320 && (n - end) * h < join; n = next_bit(band, end, true))
                end = next_bit(band, n, false);
            int top = h, bottom = 0;
            for (int i = 0; i < h; i++)
                if (any_in(rows[i], x, end)) {
                    top = std::min(top, i);
                    bottom = i + 1;
                }
            ChangedRect r{x, by + top, end - x, bottom - top};
            size_t at = rects.size();
            double best = 0;
            for (size_t i : above) {
                const ChangedRect& o = rects[i];
                ChangedRect both = joined(o, r);
                double saved = cost.of(o.w, o.h) + cost.of(r.w, r.h) - cost.of(both.w, both.h);
                if (saved > best) {
                    best = saved;
                    at = i;
                }
            }
            if (at < rects.size()) rects[at] = joined(rects[at], r);
            else rects.push_back(r);
            here.push_back(at);
            x = next_bit(band, end, true);
        }
        above.swap(here);
    }
    return rects;
}
