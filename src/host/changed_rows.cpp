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

std::vector<RowBand> row_bands(const std::bitset<200>& rows)
{
    std::vector<RowBand> bands;
    for (int y = 0; y < 200; y++) {
        if (!rows[y]) continue;
        if (!bands.empty() && bands.back().first + bands.back().count == y) bands.back().count++;
        else bands.push_back({y, 1});
    }
    return bands;
}
