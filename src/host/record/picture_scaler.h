// The 320x200 picture through the DAC into a yuv420p frame of any even size:
// nearest neighbour at the 4:3 shape of the screen, letterboxed in the
// overscan colour, BT.709 limited range. A screen switched off is black.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/host.h"

class PictureScaler {
public:
    struct Area {
        int x, y, w, h;
    };
    PictureScaler(int width, int height);
    // planes: Y, U, V with their line sizes.
    void convert(const Screen& shot, uint8_t* const planes[3], const int strides[3]) const;
    Area picture() const { return picture_; }

private:
    int width_, height_;
    Area picture_;
    std::vector<int> source_x_;  // a frame column's source column, -1 in the border
    std::vector<int> source_y_;  // a frame row's source row, -1 in the border
};
