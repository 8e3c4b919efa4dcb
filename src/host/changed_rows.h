// What changed between the picture a presenter last showed and the one to
// show now. Every presenting path asks this one question; the answer is a
// pure function of the two pictures.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "host/screen_snapshot.h"
#include "platform/host.h"

// The picture as a presenter last showed it.
struct ShownPicture : ScreenSnapshot {
    bool valid = false;  // false: nothing shown yet, or the window must be drawn anew

    void take(const Screen& screen)
    {
        ScreenSnapshot::take(screen);
        valid = true;
    }
};

struct PictureChanges {
    // The colours, the border or the screen-off bit changed: every pixel and the border.
    bool all = false;
    std::bitset<200> rows;  // source rows whose indices changed (all of them with `all`)

    bool any() const { return all || rows.any(); }
    int first() const;  // first changed row, -1 when none
    int last() const;   // last changed row, -1 when none
};

// Source pixels [x, x + w) x [y, y + h).
struct ChangedRect {
    int x, y, w, h;
    bool operator==(const ChangedRect&) const = default;
};

PictureChanges picture_changes(const ShownPicture& shown, const Screen& now);

// The changes as rectangles of whole tiles of 8x8 source pixels (the whole
// picture with `changes.all`). A scope or a cube changes a few pixels of many
// rows; what is not in a rectangle is neither converted nor sent. A tile
// row's changed tiles join across gaps of at most `tile_gap` unchanged ones
// (a request costs more than the few pixels between), and a rectangle grows
// down while the next tile row has the same one.
inline constexpr int tile_size = 8, tile_gap = 2;
std::vector<ChangedRect> changed_rects(const ShownPicture& shown, const Screen& now, const PictureChanges& changes);
