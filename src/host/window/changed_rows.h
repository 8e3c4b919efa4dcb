// What changed between the picture a presenter last showed and the one to
// show now. Every presenting path asks this one question; the answer is a
// pure function of the two pictures.
#pragma once
#include <SDL.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "host/headless/screen_snapshot.h"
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

// What drawing a rectangle of w x h source pixels costs, in source pixels:
// per_rect + h * (per_row + w). A request and each of its rows cost the one
// who draws more than the pixels do.
struct RectCost {
    double per_rect, per_row;
    double of(int w, int h) const { return per_rect + h * (per_row + w); }
};

// The X server scaling the picture onto a window: measured on Xvfb, a
// composite costs about 2 us, a window row 30 ns and a window pixel 1.65 ns,
// so the bigger the window, the dearer a source pixel against a request.
RectCost scaled_rect_cost(const SDL_Rect& picture);

// The changes as rectangles (the whole picture with `changes.all`); what is
// not in one is neither converted nor sent, and an index changed to another
// of the same colour is no change. A scope or a cube changes a few
// pixels of many rows. Bands of `band_rows` rows: a band's changed columns
// form runs, joined across a gap when its pixels cost less than another
// rectangle; each run shrinks to the rows that changed in it and joins the
// rectangle above it when the two together cost less.
inline constexpr int band_rows = 8;
std::vector<ChangedRect> changed_rects(const ShownPicture& shown, const Screen& now, const PictureChanges& changes,
                                       const RectCost& cost);
