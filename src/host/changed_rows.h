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

// A run of consecutive changed rows, [first, first + count).
struct RowBand {
    int first;
    int count;
    bool operator==(const RowBand&) const = default;
};

PictureChanges picture_changes(const ShownPicture& shown, const Screen& now);
std::vector<RowBand> row_bands(const std::bitset<200>& rows);
