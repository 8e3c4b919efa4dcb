// The font loader: the stored font, records placed by their code bytes, and
// files that are no font.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "support/run_zelm.h"

namespace {

using Bytes = std::vector<uint8_t>;
const std::string magic = "Quarnelbrooke Font File";
const std::string stored_font = std::string(ZELM_BUILD_DIR) + "/STDFNT.QFN";

Bytes font_header(uint8_t width = 5, uint8_t height = 7)
{
    Bytes b = {1, 0};
    for (char ch : magic) b.push_back((uint8_t)ch);
    b.push_back(width);
    b.push_back(height);
    return b;
}

// 224 records for codes 32..255 in order, every row byte `row`.
Bytes font_file(uint8_t row = 0, uint8_t width = 5, uint8_t height = 7)
{
    Bytes b = font_header(width, height);
    for (int c = 32; c < 256; c++) {
        b.push_back((uint8_t)c);
        for (int r = 0; r < 7; r++) b.push_back(row);
    }
    return b;
}

uint8_t* record_at(Bytes& font, int index) { return font.data() + 27 + 8 * index; }

std::string write_temp(const Bytes& bytes, const std::string& tag)
{
    std::string path = make_temp_dir(tag) + "/font.bin";
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// One glyph's rows as the row bytes of the file format.
std::vector<int> rows_of(int code)
{
    std::vector<int> rows;
    for (int r = 0; r < 7; r++) {
        int v = 0;
        for (int k = 0; k < 5; k++) v |= glyph_table[code][r][k] << k;
        rows.push_back(v);
    }
    return rows;
}

class Font : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(glyph_table, 0, sizeof glyph_table);
        font_width = 5;
        font_height = 7;
    }
};

TEST_F(Font, TheStoredFontHasItsShapesAndSize)
{
    EXPECT_EQ(read_file(stored_font).size(), 1819u);
    ASSERT_EQ(loadfont(stored_font.c_str(), 0), 0);
    EXPECT_EQ(font_width, 5);
    EXPECT_EQ(font_height, 7);
    EXPECT_EQ(rows_of('F'), (std::vector<int>{0x1F, 0x01, 0x01, 0x0F, 0x01, 0x01, 0x01}));
    EXPECT_EQ(rows_of('!'), (std::vector<int>{0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}));
    EXPECT_EQ(rows_of(' '), std::vector<int>(7, 0));
    for (int c = 0; c < 256; c++) {
        int lit = 0;
        for (int v : rows_of(c)) lit += v != 0;
        EXPECT_EQ(lit > 0, c > 32) << "code " << c;
    }
    // The bytes as stored: the header, then codes 32..255 in order.
    std::string file = read_file(stored_font);
    EXPECT_EQ(file.substr(2, 23), magic);
    for (int i = 0; i < 224; i++) ASSERT_EQ((uint8_t)file[27 + 8 * i], 32 + i);
}

TEST_F(Font, RecordsFillTheGlyphOfTheirCodeByte)
{
    // Records in reverse order, each glyph's rows telling its code.
    Bytes reversed = font_header();
    for (int c = 255; c >= 32; c--) {
        reversed.push_back((uint8_t)c);
        for (int r = 0; r < 7; r++) reversed.push_back((uint8_t)(c & 0x1F));
    }
    ASSERT_EQ(loadfont(write_temp(reversed, "font-rev").c_str(), 0), 0);
    for (int c = 32; c < 256; c++) ASSERT_EQ(rows_of(c), std::vector<int>(7, c & 0x1F)) << c;

    struct Case {
        const char* what;
        int index;         // the record to change
        uint8_t code;      // its new code byte
        uint8_t row;       // its new row bytes
        int expected_row;  // the rows of glyph `code` after loading
    } cases[] = {
        {"a code given twice keeps the later record", 200, 33, 0x0A, 0x0A},
        {"bits 5..7 of a row are ignored", 10, 42, 0xE5, 0x05},
        {"a record for a control code is passed over", 5, 7, 0x1F, 0x00},
    };
    for (auto& c : cases) {
        SetUp();
        Bytes f = font_file(0x04);
        uint8_t* rec = record_at(f, c.index);
        rec[0] = c.code;
        std::memset(rec + 1, c.row, 7);
        ASSERT_EQ(loadfont(write_temp(f, "font-rec").c_str(), 0), 0) << c.what;
        EXPECT_EQ(rows_of(c.code), std::vector<int>(7, c.expected_row)) << c.what;
    }
}

TEST_F(Font, FilesThatAreNoFontLeaveTheTableAsItWas)
{
    Bytes good = font_file(0x1F);
    Bytes magic_23 = good;
    magic_23[2 + 22] ^= 0x20;  // 'e' -> 'E'
    Bytes cut_in_magic(good.begin(), good.begin() + 2 + 12);
    Bytes cut_in_records(good.begin(), good.begin() + 1000);
    // clang-format off
    struct Case { const char* what; Bytes bytes; } cases[] = {
        {"the 23rd byte of the magic differs", magic_23},
        {"the file ends inside the magic", cut_in_magic},
        {"the file ends inside the records", cut_in_records},
        {"an empty file", {}},
    };
    // clang-format on
    for (auto& c : cases) {
        SetUp();
        glyph_table['A'][3][2] = 1;
        EXPECT_EQ(loadfont(write_temp(c.bytes, "font-bad").c_str(), 0), 2) << c.what;
        EXPECT_EQ(rows_of('A'), (std::vector<int>{0, 0, 0, 4, 0, 0, 0})) << c.what;
        EXPECT_EQ(rows_of('B'), std::vector<int>(7, 0)) << c.what;
        EXPECT_EQ(font_width, 5) << c.what;
        EXPECT_EQ(font_height, 7) << c.what;
    }
    EXPECT_EQ(loadfont((make_temp_dir("font-none") + "/missing.qfn").c_str(), 0), 1);
    EXPECT_EQ(rows_of('A'), (std::vector<int>{0, 0, 0, 4, 0, 0, 0}));
}

// Width and height steer only the drawing, which keeps to a glyph of the
// table: any size loads.
TEST_F(Font, AFontOfAnySizeLoads)
{
    // clang-format off
    struct Size { uint8_t width, height; } sizes[] = {{6, 7}, {5, 8}, {8, 12}, {255, 255}, {0, 0}, {1, 200}};
    // clang-format on
    for (auto s : sizes) {
        SetUp();
        ASSERT_EQ(loadfont(write_temp(font_file(0x15, s.width, s.height), "font-size").c_str(), 0), 0)
            << (int)s.width << "x" << (int)s.height;
        EXPECT_EQ(font_width, s.width);
        EXPECT_EQ(font_height, s.height);
        EXPECT_EQ(rows_of('A'), std::vector<int>(7, 0x15));
    }
}

TEST_F(Font, AFontAtAnOffsetOfALargerFileReadsOnlyItsOwnBytes)
{
    Bytes file(1000, 'Q');  // 'Q' begins no magic: only the offset finds the font
    Bytes font = font_file(0x01, 4, 6);
    file.insert(file.end(), font.begin(), font.end());
    // What follows looks like one more record, for A with every dot lit.
    Bytes extra = {'A', 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
    file.insert(file.end(), extra.begin(), extra.end());
    std::string path = write_temp(file, "font-offset");
    EXPECT_EQ(loadfont(path.c_str(), 999), 2);
    ASSERT_EQ(loadfont(path.c_str(), 1000), 0);
    EXPECT_EQ(font_width, 4);
    EXPECT_EQ(font_height, 6);
    EXPECT_EQ(rows_of('A'), std::vector<int>(7, 0x01));
    EXPECT_EQ(loadfont(path.c_str(), 1u << 30), 2);  // past the end
}

}  // namespace
