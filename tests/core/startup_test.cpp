// The loading start-up and the intro, run in-process on a test machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/include_list.h"
#include "core/startup.h"
#include "state/state.h"
#include "gfx/PCXDRV.h"
#include "gfx/draw.h"
#include "gfx/font.h"
#include "gfx/text.h"
#include "platform/pc.h"
#include "support/fake_host.h"
#include "support/run_zelm.h"

namespace {

// The font and picture are read from the build's own output, so the tests compare against the
// files the program itself is shipped with.
const std::string build_dir = ZELM_BUILD_DIR;

// The program's two files at offsets of one larger file, as in an
// installed program.
class Startup : public ::testing::Test {
protected:
    MachineFixture pc;
    // Copied before the constructor body changes the two offsets, and put back by the destructor,
    // so that a test leaves no altered list to the next one in this process.
    IncludeList saved = include_list;
    std::string dir = make_temp_dir("startup");
    std::string font = read_file(build_dir + "/STDFNT.QFN");
    std::string picture = read_file(build_dir + "/ZELM1.PCX");
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string both = dir + "/both.bin";

    Startup()
    {
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before a loader opens it. The 5000 filler bytes make a loader that ignores its offset
        // fail: the font starts at 5000 and the picture right behind it, at 5000 plus the font's
        // size.
        std::ofstream(both, std::ios::binary) << std::string(5000, '\x7f') << font << picture;
        include_list.font_entry.offset = 5000;
        include_list.picture_entry.offset = 5000 + (uint32_t)font.size();
        use_paths(both, both);
        // Cleared so that a glyph dot found later was set by this test's own loading.
        std::memset(glyph_table, 0, sizeof glyph_table);
        alloc_buffers();
    }
    ~Startup() override
    {
        free_buffers();
        include_list = saved;
    }
    static void use_paths(const std::string& picture_file, const std::string& font_file)
    {
        // Both globals own heap strings: the old one is freed before strdup replaces it, so they
        // must hold null or malloc'ed memory at this point, never a literal.
        std::free(picture_path);
        std::free(font_path);
        picture_path = strdup(picture_file.c_str());
        font_path = strdup(font_file.c_str());
    }
    // For the death tests: the console joins standard error, and the exit
    // tells whether the key waiting before the start was taken.
    static void run_to_its_end()
    {
        // A death test matches standard error only. With descriptor 1 pointing there too, the
        // console lines and the error text arrive as one transcript.
        dup2(2, 1);
        dos_getch();  // the key waiting
        // Runs when init_main() ends the process through exit, after the error's wait. Of the two
        // keys pushed, the first is taken above; "key taken" therefore means that the wait
        // consumed the second.
        std::atexit([] { std::fprintf(stderr, "[%s]", dos_kbhit() ? "key left" : "key taken"); });
        init_main();
    }
};

TEST_F(Startup, RandomModeLoadsBothFilesAndPausesForOneKey)
{
    random_mode = 1;
    pc.machine.keyboard.push('a');
    pc.machine.keyboard.push('b');
    // Read before the start, yet expected in the DEBUG line: the start-up must leave the free
    // memory unchanged up to that line.
    uint32_t free_now = dos_free_memory();
    testing::internal::CaptureStdout();
    init_main();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "loadPCX returned 0\nPicture: 169x105\nloadfont returned 0\n  RANDOM MODE....\n"
              "DEBUG: Free memory " +
                  std::to_string(free_now) + "\nPress any key to continue with share_rec()...\n");
    EXPECT_EQ(dos_getch(), 'b');  // the pause took one key
    // One dot that is set and its neighbour that is clear, so neither an empty table nor a filled
    // one passes.
    EXPECT_EQ(glyph_table['F'][3][3], 1);
    EXPECT_EQ(glyph_table['F'][3][4], 0);
    // The picture went to pcximage, its palette to picture_palette.
    uint8_t direct[64000] = {}, pal[768];
    // The reference comes from the separate picture file at offset 0, which keeps it independent
    // of the offset handling under test.
    ASSERT_NE(loadPCX((build_dir + "/ZELM1.PCX").c_str(), direct, pal, 0), nullptr);
    EXPECT_EQ(std::memcmp(direct, pcximage, 64000), 0);
    EXPECT_EQ(std::memcmp(pal, picture_palette, 768), 0);
}

TEST_F(Startup, FatalLoadErrorsWaitForAKeyAndEndWithTheirCodes)
{
    std::string missing = dir + "/missing.bin";
    std::string not_a_font = dir + "/not-a-font.bin";
    std::string damaged = font;
    // One byte is replaced and the length stays the same, so the picture's offset still fits and
    // the picture loads before the font is refused.
    damaged[2 + 22] = 'X';
    std::ofstream(not_a_font, std::ios::binary) << std::string(5000, '\x7f') << damaged << picture;
    // clang-format off
    struct Case { const char* what; std::string picture_file, font_file; int code; std::string transcript; } cases[] = {
        {"a picture that cannot be loaded", missing, both, 202,
         "loadPCX returned 1\nZELM Error in Module PCXDRV function loadPCX\\[1\\]: Can't load " + missing +
             "\nPress any key to exit\\.\\.\\.\n\\[key taken\\]$"},
        {"a font that cannot be opened", both, missing, 200,
         "loadPCX returned 0\nPicture: 169x105\nloadfont returned 1\nZELM Error in function init_main\\(\\)\\[1\\]: "
         "Can't open " + missing + "\nPress any key to exit\\.\\.\\.\\[key taken\\]$"},
        {"a font that is no font", not_a_font, not_a_font, 201,
         "loadPCX returned 0\nPicture: 169x105\nloadfont returned 2\nZELM Error in function init_main\\(\\)\\[2\\]: " +
             not_a_font + " is no FONT File or is corrupt !\nPress any key to exit\\.\\.\\.\\[key taken\\]$"},
    };
    // clang-format on
    random_mode = 1;
    for (auto& c : cases) {
        use_paths(c.picture_file, c.font_file);
        pc.machine.keyboard.push('x');
        pc.machine.keyboard.push('y');  // the one the error's wait takes
        // The exit happens in a child process, which uses up its own copy of the keys. The parent
        // still holds both afterwards, hence the clear() before the next case. The transcript is a
        // regular expression anchored at both ends, so an additional line would fail it.
        EXPECT_EXIT(run_to_its_end(), testing::ExitedWithCode(c.code), "^" + c.transcript) << c.what;
        pc.machine.keyboard.clear();
    }
}

TEST_F(Startup, TheIntroLeavesTheCreditLineAndASmearedBand)
{
    // The constructor sets only the paths; intro() draws text, so the glyphs have to be loaded
    // first.
    ASSERT_EQ(loadfont(both.c_str(), include_list.font_entry.offset), 0);
    std::memset(video_window(), 1, 64000);
    uint64_t start = pc.machine.clock.now_us();
    intro();
    uint64_t took = pc.machine.clock.now_us() - start;
    EXPECT_GE(took, 4000000u);
    EXPECT_LT(took, 4500000u);
    EXPECT_EQ(text_scale_x, 1);
    EXPECT_EQ(text_scale_y, 1);
    EXPECT_EQ(text_background, 1);

    // A copy, because the window is drawn over below to make the reference picture.
    uint8_t shown[64000];
    std::memcpy(shown, video_window(), 64000);
    // Every pixel of the band shows one of its row's last two columns.
    for (int y = 70; y < 130; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(shown[y * 320 + x], shown[y * 320 + 318 + (x & 1)]) << x << "," << y;
    // Outside the band: only the credit line, as drawn on its own.
    std::memset(video_window(), 1, 64000);
    // Drawn with the text scale and background that intro() left, which were checked above.
    draw_text_centered(flash_texts[0], 170, 196);
    int credit_dots = 0;
    for (int i = 0; i < 64000; i++) {
        if (i / 320 >= 70 && i / 320 < 130) continue;
        ASSERT_EQ(shown[i], video_window()[i]) << i % 320 << "," << i / 320;
        // Counted because the comparison alone would also pass if neither picture had any text.
        credit_dots += shown[i] == 196;
    }
    EXPECT_GT(credit_dots, 100);
    for (int i = 0; i < 64000; i++) {
        // Seven rows, 170 to 176: the height of the credit line at scale 1.
        bool credit_rows = i / 320 >= 170 && i / 320 < 177;
        ASSERT_TRUE(shown[i] != 196 || credit_rows) << i % 320 << "," << i / 320;
    }

    // Two keys skip both waits.
    pc.machine.keyboard.push(' ');
    // One key for each wait. What remains must take under 0.2 s of machine time instead of over 4
    // s, and no key may be left over.
    pc.machine.keyboard.push(27);
    start = pc.machine.clock.now_us();
    intro();
    EXPECT_LT(pc.machine.clock.now_us() - start, 200000u);
    EXPECT_FALSE(dos_kbhit());
}

}  // namespace
