/*
 * Finds what differs between two pictures in two steps: picture_changes flags the source rows,
 * then changed_rects compares the flagged rows again, tile by tile, and joins the tiles into
 * rectangles. Both need the same two pictures, as the second step passes over any row that is not
 * flagged. Nothing is kept between calls.
 */
#include "host/changed_rows.h"

#include <cstring>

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
    // New colours count as a change of everything: the same index then shows differently, though
    // no pixel byte differs.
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

std::vector<ChangedRect> changed_rects(const ShownPicture& shown, const Screen& now, const PictureChanges& changes)
{
    std::vector<ChangedRect> rects;
    if (changes.all) {
        rects.push_back({0, 0, 320, 200});
        return rects;
    }
    constexpr int columns = 320 / tile_size;
    std::vector<size_t> open, next;  // rectangles whose bottom is this tile row's top, and the next's
    for (int ty = 0; ty < 200; ty += tile_size) {
        // The differences of the tile row's changed rows, folded per column of tiles.
        uint64_t changed[columns] = {};
        bool any = false;
        for (int y = ty; y < ty + tile_size; y++) {
            if (!changes.rows[y]) continue;
            any = true;
            const uint8_t* a = now.pixels + y * 320;
            const uint8_t* b = shown.pixels.data() + y * 320;
            for (int c = 0; c < columns; c++) {
                // Eight one-byte pixels fill a uint64_t, so one XOR compares a tile's row; memcpy
                // because the pixels need not be aligned for it.
                uint64_t u, v;
                std::memcpy(&u, a + c * tile_size, 8);
                std::memcpy(&v, b + c * tile_size, 8);
                changed[c] |= u ^ v;
            }
        }
        next.clear();
        for (int c = 0; any && c < columns;) {
            if (!changed[c]) {
                c++;
                continue;
            }
            int end = c + 1;  // one past the run's last changed tile
            // With tile 4 changed, end is 5 and k looks at 5, 6 and 7; if 7 is changed, end
            // becomes 8 and the gap is counted afresh from there.
            for (int k = end; k < columns && k - end <= tile_gap; k++)
                if (changed[k]) end = k + 1;
            ChangedRect r{c * tile_size, ty, (end - c) * tile_size, tile_size};
            size_t at = rects.size();
            // Only a rectangle ending right above can grow. An unchanged tile row empties `open`,
            // so the same run further down starts a new one.
            for (size_t i : open)
                if (rects[i].x == r.x && rects[i].w == r.w) at = i;
            if (at < rects.size()) rects[at].h += tile_size;
            else rects.push_back(r);
            next.push_back(at);
            c = end;
        }
        open.swap(next);
    }
    return rects;
}
