// Dumps are indexed PNGs whose palette is the DAC's, scaled from 6 to 8 bits.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "host/headless/png_writer.h"
#include "support/run_zelm.h"

namespace {

TEST(PngWriter, WritesIndicesAndTheScaledDac)
{
    std::vector<uint8_t> pixels(64000), dac(768, 0);
    // 7 is odd, so the values run through all 256 indices before they repeat, and a palette index
    // lost or altered on the way shows.
    for (int i = 0; i < 64000; i++) pixels[i] = (uint8_t)(i * 7);
    // The full range must map to the full range: 63 becomes 255, where a plain shift by two bits
    // would stop at 252.
    struct {
        uint8_t six, eight;
    } scale[] = {{0, 0}, {1, 4}, {21, 85}, {32, 130}, {62, 251}, {63, 255}};
    for (int i = 0; i < 6; i++) {
        dac[i * 3] = scale[i].six;
        dac[i * 3 + 1] = scale[i].six;
        // Blue runs opposite to red, so swapped channels would show. The table mirrors too: 32
        // gives 130, and its complement 31 gives 125 = 255 - 130.
        dac[i * 3 + 2] = 63 - scale[i].six;
    }
    Screen screen{pixels.data(), dac.data(), 0, true, 0x13};
    std::string dir = make_temp_dir("png");
    std::string error;
    ASSERT_TRUE(write_indexed_png(dir + "/a.png", screen, error)) << error;
    // The temporary name beside the dump must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.png.part"));
    IndexedPicture back;
    ASSERT_TRUE(read_indexed_png(dir + "/a.png", back, error)) << error;
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 200);
    EXPECT_EQ(back.indices, pixels);
    // An assertion that stops the test, as the loop below indexes the palette.
    ASSERT_EQ(back.palette.size(), 768u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(back.palette[i * 3], scale[i].eight) << "entry " << i;
        EXPECT_EQ(back.palette[i * 3 + 2], 255 - scale[i].eight) << "entry " << i;
    }
}

TEST(PngWriter, AFolderThatCannotTakeTheFileIsAnErrorAndLeavesNothing)
{
    std::vector<uint8_t> pixels(64000), dac(768);
    Screen screen{pixels.data(), dac.data(), 0, true, 0x13};
    std::string error;
    EXPECT_FALSE(write_indexed_png("/nonexistent-folder/a.png", screen, error));
    EXPECT_NE(error.find("/nonexistent-folder"), std::string::npos);
}

}  // namespace
