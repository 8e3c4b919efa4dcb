// Draws the program's picture, a 170x106 logo, and writes it as an 8-bit
// run-length PCX with its palette behind the picture data.
//
//   zelm_mkpicture FONT-SOURCE.txt OUTPUT.PCX
//
// The system draws the picture with whatever palette is loaded, mostly the
// start-up cosine palette, so the indices are picked for that palette; the
// file's own palette is that palette too, so viewers show what zelm shows.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int width = 170, height = 106;

struct Picture {
    std::vector<uint8_t> px = std::vector<uint8_t>(width * height, 1);
    void set(int x, int y, uint8_t c)
    {
        if (x >= 0 && x < width && y >= 0 && y < height) px[y * width + x] = c;
    }
    uint8_t at(int x, int y) const { return px[y * width + x]; }
};

struct Point {
    double x, y;
};
using Polygon = std::vector<Point>;

bool inside(const Polygon& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point &a = poly[i], &b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

Polygon box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The letters in a 30x44 cell, strokes 8 wide, before the slant.
std::vector<Polygon> letter(char c)
{
    const double w = 30, h = 44, s = 8;
    switch (c) {
    case 'Z': return {box(0, 0, w, s), box(0, h - s, w, h), {{w - s - 3, s}, {w, s}, {s + 3, h - s}, {0, h - s}}};
    case 'E': return {box(0, 0, s, h), box(0, 0, w, s), box(0, 18, w - 5, 26), box(0, h - s, w, h)};
    case 'L': return {box(0, 0, s, h), box(0, h - s, w, h)};
    case 'M':
        return {box(0, 0, s, h),
                box(w - s, 0, w, h),
                {{0, 0}, {s, 0}, {w / 2, 20}, {w - s, 0}, {w, 0}, {w / 2 + 3, 31}, {w / 2 - 3, 31}}};
    }
    return {};
}

// Glyph rows of the font source, for the small lettering.
std::map<int, std::vector<std::string>> read_font(const std::string& path)
{
    std::map<int, std::vector<std::string>> glyphs;
    std::ifstream in(path);
    std::string line;
    int code = -1;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("code ", 0) == 0) {
            std::istringstream(line.substr(5)) >> code;
            continue;
        }
        if (code >= 0) glyphs[code].push_back(line);
    }
    return glyphs;
}

void draw_text(Picture& pic, const std::map<int, std::vector<std::string>>& font, const std::string& text, int y,
               uint8_t colour)
{
    int x = (width - (int)text.size() * 6 + 1) / 2;
    for (unsigned char ch : text) {
        auto g = font.find(ch);
        if (g != font.end())
            for (int r = 0; r < (int)g->second.size(); r++)
                for (int k = 0; k < (int)g->second[r].size(); k++)
                    if (g->second[r][k] == '#') pic.set(x + k, y + r, colour);
        x += 6;
    }
}

void draw(Picture& pic, const std::map<int, std::vector<std::string>>& font)
{
    // Night sky: navy at the top and bottom, a little lighter in the middle.
    for (int y = 0; y < height; y++) {
        int d = std::abs(y - 52);
        uint8_t c = d < 14 ? 228 : d < 28 ? 230 : d < 40 ? 232 : 234;
        for (int x = 0; x < width; x++) pic.set(x, y, c);
    }
    uint32_t seed = 1998;
    for (int i = 0; i < 40; i++) {
        seed = seed * 1103515245u + 12345u;
        int x = (int)((seed >> 8) % width), y = (int)((seed >> 20) % 60);
        pic.set(x, y, (i % 3) ? 176 : 104);
    }

    // The letters: slanted, a drop shadow, chrome of pink above a blue horizon.
    const char* word = "ZELM";
    const int top = 10, slant_shift = 9, pitch = 38, left = 11;
    std::vector<uint8_t> mask(width * height, 0);
    for (int i = 0; i < 4; i++) {
        auto parts = letter(word[i]);
        for (int y = 0; y < 44; y++)
            for (int x = -2; x < 30 + slant_shift + 2; x++) {
                double ly = y + 0.5, lx = x + 0.5 - slant_shift * (44 - ly) / 44.0;
                for (auto& p : parts)
                    if (inside(p, lx, ly)) {
                        mask[(top + y) * width + left + i * pitch + x] = 1;
                        break;
                    }
            }
    }
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (mask[y * width + x]) pic.set(x + 3, y + 3, 224);
    static const uint8_t upper[] = {178, 180, 182, 184, 186, 188, 190, 192, 194, 196, 198,
                                    200, 202, 204, 206, 208, 210, 212, 214, 216, 218, 220};
    // clang-format off
    static const uint8_t lower[] = {60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80,
                                    82, 84, 86, 88, 90, 92, 94, 96, 98, 100, 102};
    // clang-format on
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            if (!mask[y * width + x]) continue;
            int r = y - top;
            uint8_t c = r < 22 ? upper[r] : lower[r - 22];
            if (r == 22) c = 112;
            bool edge = false;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || !mask[ny * width + nx]) edge = true;
                }
            // Lit from above: only the flat tops of the strokes catch the light.
            auto empty = [&](int nx, int ny) { return ny < 0 || nx < 0 || nx >= width || !mask[ny * width + nx]; };
            if (edge) c = (empty(x - 1, y - 1) && empty(x, y - 1) && empty(x + 1, y - 1)) ? 108 : 236;
            pic.set(x, y, c);
        }

    // A row of spectrum bars with their peaks, green to yellow to red.
    const int bars_base = 84, bars = 26;
    for (int i = 0; i < bars; i++) {
        double env = std::sin(3.14159265 * (i + 0.5) / bars);
        int h = 3 + (int)(17 * env * (0.55 + 0.45 * std::fabs(std::sin(i * 1.7 + 0.4))));
        int x0 = 7 + i * 6;
        for (int k = 0; k < h; k++) {
            uint8_t c = k < 8 ? 140 : k < 13 ? 116 : 20;
            for (int x = x0; x < x0 + 4; x++) pic.set(x, bars_base - k, c);
        }
        for (int x = x0; x < x0 + 4; x++) pic.set(x, bars_base - h - 2, 96);
    }
    for (int x = 5; x < width - 5; x++) pic.set(x, bars_base + 2, 64);

    draw_text(pic, font, "VEXTRAL 1998", 91, 184);

    // Frame: magenta outside, blue inside, golden diamonds at the corners.
    for (int x = 0; x < width; x++) {
        pic.set(x, 0, 200), pic.set(x, height - 1, 200);
        if (x > 1 && x < width - 2) pic.set(x, 2, 64), pic.set(x, height - 3, 64);
    }
    for (int y = 0; y < height; y++) {
        pic.set(0, y, 200), pic.set(width - 1, y, 200);
        if (y > 1 && y < height - 2) pic.set(2, y, 64), pic.set(width - 3, y, 64);
    }
    for (int cx : {2, width - 3})
        for (int cy : {2, height - 3})
            for (int d = -3; d <= 3; d++)
                for (int e = -(3 - std::abs(d)); e <= 3 - std::abs(d); e++) pic.set(cx + d, cy + e, 108);
}

// The start-up palette as the system builds it, colour 1 dark blue; 6-bit
// values widened to 8 bits so that v >> 2 gives them back.
std::vector<uint8_t> startup_palette()
{
    const double pi = 3.141592653589793;
    int16_t table[256];
    for (int k = 0; k < 256; k++) table[k] = (int16_t)(32.0 - 31.0 * std::cos(k * pi / 128.0));
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; i++) {
        int rgb[3] = {table[(3 * i + 64) % 256], table[i], table[(2 * i) % 256]};
        if (i == 1) rgb[0] = 0, rgb[1] = 0, rgb[2] = 21;
        for (int k = 0; k < 3; k++) pal[i * 3 + k] = (uint8_t)(rgb[k] << 2 | rgb[k] >> 4);
    }
    return pal;
}

std::vector<uint8_t> encode(const Picture& pic)
{
    std::vector<uint8_t> out(128, 0);
    auto put16 = [&](int at, int v) { out[at] = (uint8_t)v, out[at + 1] = (uint8_t)(v >> 8); };
    out[0] = 10;  // ZSoft
    out[1] = 5;   // version 3.0, with a 256-colour palette
    out[2] = 1;   // run-length
    out[3] = 8;   // bits per pixel
    put16(8, width - 1);
    put16(10, height - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1;       // planes
    put16(66, width);  // bytes per line; even, as readers expect
    put16(68, 1);      // colour palette
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width;) {
            uint8_t v = pic.at(x, y);
            int n = 1;
            while (x + n < width && n < 63 && pic.at(x + n, y) == v) n++;
            if (n > 1 || v >= 0xC0) out.push_back((uint8_t)(0xC0 | n));
            out.push_back(v);
            x += n;
        }
    out.push_back(0x0C);
    auto pal = startup_palette();
    out.insert(out.end(), pal.begin(), pal.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zelm_mkpicture FONT-SOURCE.txt OUTPUT.PCX\n";
        return 2;
    }
    auto font = read_font(argv[1]);
    if (font.empty()) {
        std::cerr << "cannot read the font source " << argv[1] << "\n";
        return 1;
    }
    Picture pic;
    draw(pic, font);
    auto file = encode(pic);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::cerr << "cannot write " << argv[2] << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
