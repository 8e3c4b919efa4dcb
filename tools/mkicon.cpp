// Makes the desktop icon from the program's own picture: the PCX decoded,
// scaled by area into a square at the CRT's pixel shape (1 : 1.2), centred on
// a transparent ground, written as an RGBA PNG (or, built with ZELM_ICON_RGBA,
// as the bare RGBA rows).
//
//   zelm_mkicon PICTURE.PCX SIZE OUTPUT.png
#ifndef ZELM_ICON_RGBA
#include <png.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
};

int le16(const std::vector<uint8_t>& f, size_t at) { return f[at] | f[at + 1] << 8; }

// An 8-bit, one-plane, run-length PCX with its 256-colour palette at the end.
bool decode_pcx(const std::vector<uint8_t>& f, Image& image)
{
    if (f.size() < 128 + 769 || f[0] != 10 || f[2] != 1 || f[3] != 8 || f[65] != 1) return false;
    image.w = le16(f, 8) - le16(f, 4) + 1;
    image.h = le16(f, 10) - le16(f, 6) + 1;
    int line = le16(f, 66);
    if (image.w <= 0 || image.h <= 0 || line < image.w || f[f.size() - 769] != 0x0C) return false;
    const uint8_t* palette = f.data() + f.size() - 768;
    std::vector<uint8_t> row(line);
    image.rgb.clear();
    size_t at = 128, end = f.size() - 769;
    for (int y = 0; y < image.h; y++) {
        for (int x = 0; x < line;) {
            if (at >= end) return false;
            uint8_t b = f[at++], count = 1;
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (at >= end) return false;
                b = f[at++];
            }
            for (; count > 0 && x < line; count--) row[x++] = b;
        }
        for (int x = 0; x < image.w; x++)
            image.rgb.insert(image.rgb.end(), palette + row[x] * 3, palette + row[x] * 3 + 3);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: zelm_mkicon PICTURE.PCX SIZE OUTPUT.png\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image picture;
    if (!decode_pcx(file, picture)) {
        std::cerr << "cannot read the picture " << argv[1] << "\n";
        return 1;
    }
    int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::cerr << "the icon's size lies between 16 and 1024\n";
        return 2;
    }
    // The picture as shown: each pixel 1.2 times as tall as it is wide.
    double shown_w = picture.w, shown_h = picture.h * 1.2;
    double scale = (size - 2) / std::max(shown_w, shown_h);
    int w = (int)(shown_w * scale), h = (int)(shown_h * scale);
    int left = (size - w) / 2, top = (size - h) / 2;
    std::vector<uint8_t> rgba((size_t)size * size * 4, 0);
    // Each icon pixel averages the picture over the area it covers (4x4 samples).
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) {
                    int px = std::min(picture.w - 1, (int)((x + (sx + 0.5) / 4) * picture.w / w));
                    int py = std::min(picture.h - 1, (int)((y + (sy + 0.5) / 4) * picture.h / h));
                    for (int c = 0; c < 3; c++) sum[c] += picture.rgb[((size_t)py * picture.w + px) * 3 + c];
                }
            uint8_t* p = &rgba[((size_t)(top + y) * size + left + x) * 4];
            for (int c = 0; c < 3; c++) p[c] = (uint8_t)(sum[c] / 16);
            p[3] = 255;
        }
#ifdef ZELM_ICON_RGBA
    // Built for the page, where there is no libpng: the bare rows, which the
    // page's build wraps into a PNG.
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rgba.data()), (std::streamsize)rgba.size());
    if (!out.flush()) {
        std::cerr << "cannot write " << argv[3] << "\n";
        std::remove(argv[3]);
        return 1;
    }
#else
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = (png_uint_32)size;
    out.height = (png_uint_32)size;
    out.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&out, argv[3], 0, rgba.data(), 0, nullptr)) {
        std::cerr << "cannot write " << argv[3] << ": " << out.message << "\n";
        std::remove(argv[3]);
        return 1;
    }
#endif
    return 0;
}
