// Reading the spectrum bars scene (F2) from a dumped picture.
#pragma once
#include "support/run_zelm.h"

// The column whose bar of the spectrum bars reaches highest on the left
// half (channel 0): bar i has colour i from the bottom row up. Bar 1 has the
// background's colour and cannot be told from it.
inline int tallest_bar(const IndexedPicture& p)
{
    int best = -1, best_height = -1;
    for (int i = 2; i < 160; i++) {
        int height = 0;
        while (height < 100 && p.indices[(199 - height) * 320 + i] == i) height++;
        if (height > best_height) best = i, best_height = height;
    }
    return best;
}

// The same of a dump; -1 when it cannot be read.
inline int tallest_bar_of(const std::string& png)
{
    IndexedPicture picture;
    std::string error;
    return read_indexed_png(png, picture, error) ? tallest_bar(picture) : -1;
}
