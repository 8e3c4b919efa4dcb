/*
 * Turns a 320x200 screen of palette colours into a yuv420p frame, with the picture centred at 4:3
 * and the border colour around it. The constructor fixes which source column and row each frame
 * pixel shows. convert looks colours up in a table made anew for each screen and works down the
 * frame two rows at a time, copying finished rows where the source row repeats. Width and height
 * must be even, as each block of two by two pixels shares one chroma sample.
 */
#include "host/record/picture_scaler.h"

#include <cmath>
#include <cstring>

namespace {

struct Yuv {
    uint8_t y;
    int u16, v16;  // chroma times 16, so four of them average without loss
};

// BT.709 weights in limited range: black gives y 16, white 235, and a grey has chroma 128, held as
// 2048.
Yuv to_yuv(uint8_t r8, uint8_t g8, uint8_t b8)
{
    double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
    return Yuv{(uint8_t)std::lround(16 + 219 * y), (int)std::lround((128 + 224 * cb) * 16),
               (int)std::lround((128 + 224 * cr) * 16)};
}

}  // namespace

PictureScaler::PictureScaler(int width, int height)
    : width_(width), height_(height), source_x_(width), source_y_(height)
{
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    picture_ = {(width - w) / 2, (height - h) / 2, w, h};
    for (int x = 0; x < width; x++) {
        int px = x - picture_.x;
        // -1 marks the border. At 1920x1080 the picture is 1440 wide from x 240, so column 245
        // shows source column 5 * 320 / 1440 = 1.
        source_x_[x] = px < 0 || px >= w ? -1 : px * 320 / w;
    }
    for (int y = 0; y < height; y++) {
        int py = y - picture_.y;
        source_y_[y] = py < 0 || py >= h ? -1 : py * 200 / h;
    }
}

void PictureScaler::convert(const Screen& shot, uint8_t* const planes[3], const int strides[3]) const
{
    Yuv colours[257];
    for (int i = 0; i < 256; i++)
        colours[i] = shot.enabled ? to_yuv(shown_level(shot.dac[i * 3]), shown_level(shot.dac[i * 3 + 1]),
                                           shown_level(shot.dac[i * 3 + 2]))
                                  : to_yuv(0, 0, 0);
    const int border = 256;
    // One entry past the palette, so border pixels go through the same lookup.
    colours[border] = colours[shot.overscan];
    // A frame row as colour numbers; rows from the same source row are the same.
    auto row_colours = [&](int y, std::vector<int>& out) {
        int sy = source_y_[y];
        for (int x = 0; x < width_; x++) {
            int sx = source_x_[x];
            out[x] = sy < 0 || sx < 0 ? border : shot.pixels[sy * 320 + sx];
        }
    };
    std::vector<int> upper(width_), lower(width_);
    // No source row is -2, so the first pair is worked out and not copied from above the plane.
    int upper_source = -2, lower_source = -2;
    for (int y = 0; y < height_; y += 2) {
        bool upper_same = source_y_[y] == upper_source, lower_same = source_y_[y + 1] == lower_source;
        uint8_t* y0 = planes[0] + (size_t)y * strides[0];
        uint8_t* y1 = y0 + strides[0];
        uint8_t* u = planes[1] + (size_t)(y / 2) * strides[1];
        uint8_t* v = planes[2] + (size_t)(y / 2) * strides[2];
        if (upper_same && lower_same) {
            std::memcpy(y0, y0 - 2 * (size_t)strides[0], (size_t)width_);
            std::memcpy(y1, y1 - 2 * (size_t)strides[0], (size_t)width_);
            std::memcpy(u, u - strides[1], (size_t)width_ / 2);
            std::memcpy(v, v - strides[2], (size_t)width_ / 2);
            continue;
        }
        if (!upper_same) {
            row_colours(y, upper);
            upper_source = source_y_[y];
            for (int x = 0; x < width_; x++) y0[x] = colours[upper[x]].y;
        } else {
            std::memcpy(y0, y0 - 2 * (size_t)strides[0], (size_t)width_);
        }
        // Both rows of the pair from one source row: the lower is the upper.
        bool pair = source_y_[y + 1] == upper_source;
        // In a frame 1080 high, rows 10 and 11 show source rows 1 and 2, so their chroma mixes
        // both.
        const std::vector<int>& second = pair ? upper : lower;
        if (pair) {
            std::memcpy(y1, y0, (size_t)width_);
            lower_source = upper_source;
        } else if (!lower_same) {
            row_colours(y + 1, lower);
            lower_source = source_y_[y + 1];
            for (int x = 0; x < width_; x++) y1[x] = colours[lower[x]].y;
        } else {
            std::memcpy(y1, y1 - 2 * (size_t)strides[0], (size_t)width_);
        }
        for (int x = 0; x < width_; x += 2) {
            const Yuv &a = colours[upper[x]], &b = colours[upper[x + 1]], &c = colours[second[x]],
                      &d = colours[second[x + 1]];
            // The sum is 64 times the mean chroma, and 32 rounds it: four greys give (8192 + 32)
            // >> 6 = 128.
            u[x / 2] = (uint8_t)((a.u16 + b.u16 + c.u16 + d.u16 + 32) >> 6);
            v[x / 2] = (uint8_t)((a.v16 + b.v16 + c.v16 + d.v16 + 32) >> 6);
        }
    }
}
