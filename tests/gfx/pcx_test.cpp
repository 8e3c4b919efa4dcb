// The PCX loader: run bytes, the 64,000-byte limit, rejected headers, the
// palette from the end of the file, and pictures that standard tools wrote
// or read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/PCXDRV.h"
#include "host/headless/png_writer.h"
#include "platform/pc.h"
#include "support/fake_host.h"
#include "support/run_zelm.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A picture is at most 320 x 200 = 64,000 bytes. The guard bytes behind it show a write past that
// end as a changed byte instead of silent heap damage.
constexpr size_t limit = 64000, guard = 64;
const std::string stored_picture = std::string(ZELM_BUILD_DIR) + "/ZELM1.PCX";

// Fills in a 128-byte header with one plane. The corner fields hold the last column and row, not
// the size, low byte first: a width of 170 stores 169, and 320 would store 0x3F, 0x01. xmin and
// ymin stay 0.
Bytes header(uint8_t bits = 8, uint16_t w = 170, uint16_t h = 106)
{
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = bits;
    b[8] = (uint8_t)(w - 1), b[9] = (uint8_t)((w - 1) >> 8);
    b[10] = (uint8_t)(h - 1), b[11] = (uint8_t)((h - 1) >> 8);
    b[65] = 1, b[66] = (uint8_t)w, b[67] = (uint8_t)(w >> 8);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(const Bytes& unit, size_t times)
{
    Bytes out;
    for (size_t i = 0; i < times; i++) out = out + unit;
    return out;
}

// The stream is a temporary, so it is flushed and closed at the end of that statement, before the
// caller gets the path to open.
std::string write_temp(const Bytes& bytes, const std::string& tag)
{
    std::string path = make_temp_dir(tag) + "/picture.pcx";
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// Returns standard output only. The exit status is dropped and a failed popen gives an empty
// string, so a missing tool shows up as a mismatch in the caller's comparison.
std::string run_tool(const std::string& command)
{
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class Pcx : public ::testing::Test {
protected:
    MachineFixture pc;
    // 0xEE marks bytes the loader has not touched. Tests that load several files through this one
    // fixture must refill the buffer before relying on the mark again.
    Bytes picture = Bytes(limit + guard, 0xEE);
    Bytes palette = Bytes(768, 0xEE);
    // Bytes decoded, or -1 for a null result.
    long load(const std::string& path, bool with_palette = false, uint32_t offset = 0)
    {
        // The loader returns the address just past the last decoded byte, so the difference is the
        // count. Zero means a file that loaded without pixels, which -1 keeps apart from a
        // failure.
        uint8_t* end = loadPCX(path.c_str(), picture.data(), with_palette ? palette.data() : nullptr, offset);
        return end ? end - picture.data() : -1;
    }
};

TEST_F(Pcx, RunBytesDecodeToTheirPixels)
{
    Bytes literals;
    // Values stay below 192, since any higher byte would be read as a run count. 12,000 bytes need
    // three blocks of 5,120.
    for (int i = 0; i < 12000; i++) literals.push_back((uint8_t)(i % 192));
    Bytes split(5119, 0x10);  // the run byte ends the first 5,120-byte block
    // 5,119 pixels and this byte fill the block exactly. 0xC5 holds a count of 5 in its low six
    // bits, and the pixel 0x33 must come from the next block.
    split.push_back(0xC5);
    split.push_back(0x33);
    // clang-format off
    struct Case { const char* what; Bytes data, pixels; } cases[] = {
        {"a one-pixel run", {0xC1, 0x05}, {5}},
        {"the longest run", {0xFF, 0x07}, Bytes(63, 7)},
        {"a byte below 192 stands for itself", {0xBF}, {191}},
        {"a pixel of 192 or more inside a run", {0xC1, 0xC5}, {0xC5}},
        {"a run of count 0 writes nothing", {0xC0, 0x09, 0x05}, {5}},
        {"runs and single bytes mixed", {0xC2, 0x01, 0x02, 0xC1, 0xFF}, {1, 1, 2, 255}},
        {"the data end right after a run byte", {0x01, 0xC3}, {1}},
        {"no data at all", {}, {}},
        {"literals over several read blocks", literals, literals},
        {"a run split between two read blocks", split, Bytes(5119, 0x10) + Bytes(5, 0x33)},
    };
    // clang-format on
    for (auto& c : cases) {
        std::fill(picture.begin(), picture.end(), 0xEE);
        // The header always says 170 x 106, yet these cases expect as many pixels as the data
        // yields: the size fields do not set the decoded length.
        long n = load(write_temp(header() + c.data, "pcx-run"));
        EXPECT_EQ(pcx_status, 0) << c.what;
        // This has to be an ASSERT: with -1 the picture[n] below would index before the buffer.
        ASSERT_EQ(n, (long)c.pixels.size()) << c.what;
        EXPECT_TRUE(std::equal(c.pixels.begin(), c.pixels.end(), picture.begin())) << c.what;
        // The first byte after the pixels must still be the filler, so a run that writes one pixel
        // too many is caught.
        EXPECT_EQ(picture[n], 0xEE) << c.what;
    }
}

TEST_F(Pcx, DecodingStopsAt64000Bytes)
{
    // clang-format off
    struct Case { const char* what; Bytes data; uint8_t last; } cases[] = {
        // 1015 runs of 63 make 63,945 bytes; the next run is cut after 55.
        {"a run crossing the limit", repeat({0xFF, 0x01}, 1015) + Bytes{0xFF, 0x02, 0x07, 0x07}, 2},
        {"single bytes past the limit", Bytes(limit + 500, 0x03), 3},
    };
    // clang-format on
    for (auto& c : cases) {
        std::fill(picture.begin(), picture.end(), 0xEE);
        ASSERT_EQ(load(write_temp(header() + c.data, "pcx-limit")), (long)limit) << c.what;
        // In the first case 64,000 - 63,945 leaves 55 of the last run's 63 pixels. A 2 here shows
        // that the run was cut, not dropped whole.
        EXPECT_EQ(picture[limit - 1], c.last) << c.what;
        EXPECT_EQ(Bytes(picture.begin() + limit, picture.end()), Bytes(guard, 0xEE)) << c.what;
    }
}

TEST_F(Pcx, PicturesOtherThan8BitsAreRejectedUntouched)
{
    for (uint8_t bits : {1, 4, 0, 24}) {
        // Pixel data and a palette's worth of bytes follow, so the bit depth is the only reason to
        // refuse the file. A palette copied by mistake would read 0x10, not 0xEE.
        Bytes file = header(bits) + Bytes{0xC1, 0x05} + Bytes(768, 0x40);
        EXPECT_EQ(load(write_temp(file, "pcx-bits"), true), -1) << (int)bits;
        EXPECT_EQ(pcx_status, 2);
        // The header is stored before it is judged, so pcx_header describes the refused file
        // although picture and palette stay as they were.
        EXPECT_EQ(pcx_header.bits_per_pixel, bits);
        EXPECT_EQ(pcx_header.xmax, 169);
        EXPECT_EQ(picture, Bytes(limit + guard, 0xEE));
        EXPECT_EQ(palette, Bytes(768, 0xEE));
    }
    EXPECT_EQ(load(write_temp(Bytes{10, 5, 1}, "pcx-bits")), -1) << "a file that ends inside the header";
    EXPECT_EQ(pcx_status, 2);

    // A file that cannot be opened changes nothing, the header included.
    ASSERT_EQ(load(write_temp(header(8, 40, 30), "pcx-bits")), 0);
    EXPECT_EQ(load(make_temp_dir("pcx-none") + "/missing.pcx", true), -1);
    // Status 1 is a file that could not be opened; 2 covers a wrong depth and a header cut short.
    EXPECT_EQ(pcx_status, 1);
    // 39 and 29 are left from the 40 x 30 file loaded just before.
    EXPECT_EQ(pcx_header.xmax, 39);
    EXPECT_EQ(pcx_header.ymax, 29);
    EXPECT_EQ(palette, Bytes(768, 0xEE));
}

TEST_F(Pcx, ThePaletteComesFromTheEndOfTheFileAtAnyOffset)
{
    Bytes pal(768);
    for (int i = 0; i < 768; i++) pal[i] = (uint8_t)(i * 7);
    // These four pin the step from 8 to 6 bits, a shift by two that rounds down: 255 and 252 both
    // become 63, 4 becomes 1 and 3 becomes 0.
    pal[0] = 255, pal[1] = 252, pal[2] = 4, pal[3] = 3;
    Bytes file = Bytes(3000, 0x55) + header() + Bytes{0x11, 0x22} + Bytes{0x0C} + pal;
    std::string path = write_temp(file, "pcx-palette");
    uint32_t free_before = dos_free_memory();
    // Only a lower bound, because the marker and palette bytes are decoded as pixels too, and
    // those of 192 or more act as run counts.
    ASSERT_GT(load(path, true, 3000), 2);
    EXPECT_EQ(pcx_status, 0);
    EXPECT_EQ(picture[0], 0x11);
    EXPECT_EQ(picture[1], 0x22);
    EXPECT_EQ(picture[2], 0x0C);  // decoding goes on past the picture
    EXPECT_EQ((Bytes{palette[0], palette[1], palette[2], palette[3]}), (Bytes{63, 63, 1, 0}));
    for (int i = 0; i < 768; i++) ASSERT_EQ(palette[i], pal[i] >> 2) << i;
    EXPECT_EQ(dos_free_memory(), free_before);  // the read buffer went back

    // A file that ends early is no error; one too short for a palette keeps
    // the destination as it was.
    std::fill(palette.begin(), palette.end(), 0xEE);
    EXPECT_EQ(load(write_temp(header() + Bytes{0x11}, "pcx-short"), true), 1);
    EXPECT_EQ(pcx_status, 0);
    EXPECT_EQ(palette, Bytes(768, 0xEE));
}

TEST(PcxHeap, AFullHeapStillLoadsThePicture)
{
    MachineConfig small;
    // Smaller than one 5,120-byte read block, so a buffer of that size cannot come from this heap.
    small.heap_bytes = 1024;
    MachineFixture pc(small);
    Bytes picture(limit, 0);
    std::string path = write_temp(header() + repeat({0xFF, 0x09}, 200), "pcx-heap");
    uint8_t* end = loadPCX(path.c_str(), picture.data(), nullptr, 0);
    ASSERT_NE(end, nullptr);
    // The full 12,600 pixels are expected, not a shortened picture.
    EXPECT_EQ(end - picture.data(), 63 * 200);
    EXPECT_EQ(picture[63 * 200 - 1], 9);
}

TEST_F(Pcx, TheStoredPictureReadsTheSameHereAndInImageMagick)
{
    std::string file = read_file(stored_picture);
    ASSERT_GT(file.size(), 128u + 769u);
    EXPECT_LT(file.size(), 12000u);
    EXPECT_EQ((uint8_t)file[file.size() - 769], 0x0C);
    // The picture has 170 x 106 = 18,020 pixels. The count goes beyond that because decoding runs
    // on into the palette.
    ASSERT_GT(load(stored_picture, true), 18020);
    EXPECT_EQ(pcx_header.xmax, 169);
    EXPECT_EQ(pcx_header.ymax, 105);
    EXPECT_EQ(run_tool("identify -format %wx%h '" + stored_picture + "'"), "170x106");

    std::string rgb = make_temp_dir("pcx-im") + "/picture.rgb";
    ASSERT_EQ(std::system(("convert '" + stored_picture + "' -depth 8 'rgb:" + rgb + "'").c_str()), 0);
    std::string pixels = read_file(rgb);
    ASSERT_EQ(pixels.size(), 170u * 106u * 3u);
    // The colours are compared with the file's own 8-bit palette, since the loaded one has been
    // reduced to 6 bits and would not match the tool's output.
    const char* pal = file.data() + file.size() - 768;
    for (size_t i = 0; i < 170 * 106; i++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(pixels[i * 3 + k], pal[picture[i] * 3 + k]) << "pixel " << i % 170 << "," << i / 170;
}

TEST_F(Pcx, APcxThatImageMagickWroteLoadsToOurPicture)
{
    // Our own indexed PNG: 40 colours in bands and blocks, 320 x 200.
    uint8_t pixels[64000], dac[768] = {};
    // Every component stays within the DAC's 0..63: red reaches 59, green falls to 24 and blue
    // reaches 54. Red differs in each entry, so no two of the 40 colours are equal.
    for (int i = 0; i < 40; i++)
        dac[i * 3] = (uint8_t)(i + 20), dac[i * 3 + 1] = (uint8_t)(63 - i), dac[i * 3 + 2] = (uint8_t)(i % 7 * 9);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) pixels[y * 320 + x] = (uint8_t)((x / 9 + y / 13) % 40);
    Screen screen{pixels, dac, 0, true, 0x13};
    std::string dir = make_temp_dir("pcx-im-write"), error;
    ASSERT_TRUE(write_indexed_png(dir + "/ours.png", screen, error)) << error;
    ASSERT_EQ(std::system(("convert '" + dir + "/ours.png' '" + dir + "/ours.pcx'").c_str()), 0);

    // 320 x 200 fills the limit exactly, so here decoding stops before the palette bytes.
    ASSERT_EQ(load(dir + "/ours.pcx", true), (long)limit);
    EXPECT_EQ(pcx_header.xmax, 319);
    EXPECT_EQ(pcx_header.ymax, 199);
    for (int i = 0; i < 64000; i++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(palette[picture[i] * 3 + k], dac[pixels[i] * 3 + k]) << "pixel " << i % 320 << "," << i / 320;
    // The colour check above would also pass if the converter had reordered the palette and
    // renumbered the pixels to suit. Comparing the indices themselves rules that out.
    int same_index = 0;
    for (int i = 0; i < 64000; i++) same_index += picture[i] == pixels[i];
    EXPECT_EQ(same_index, 64000) << "the palette order changed on the way";
}

}  // namespace
