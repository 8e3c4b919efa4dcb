// What changed between the picture a presenter last showed and the one to
// show now. Every presenting path asks this one question; the answer is a
// pure function of the two pictures.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/host.h"

// The picture as a presenter last showed it.
struct ShownPicture {
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    uint8_t overscan = 0;
    bool enabled = true;
    bool valid = false;  // false: nothing shown yet, or the window must be drawn anew

    void take(const Screen& screen);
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
