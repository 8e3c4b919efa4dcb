// The program's start as a user sees it: the first run that takes in the
// font and the picture, every later start that loads them from the program
// itself, and the start-up's fatal errors. Copies of the program run in
// folders of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "core/include_list.h"
#include "support/run_zelm.h"

namespace fs = std::filesystem;

namespace {

const std::string build_dir = ZELM_BUILD_DIR;
// The program before anything is appended to it. ZELM_BINARY is the installed one, with the font
// and the picture behind its own bytes.
const std::string fresh_program = build_dir + "/zelm-fresh";
const std::string font = read_file(build_dir + "/STDFNT.QFN");
const std::string picture = read_file(build_dir + "/ZELM1.PCX");
const std::vector<std::string> random_run = {"MUTE", "--headless", "--frames", "3"};
// The heap of 1048576 bytes less the 78784 that the shared buffers take.
const std::string free_after_buffers = "969792";

// Where the record lies in a program file: the marker text is built from the
// record itself, so this test adds no copy of it to any program.
size_t record_offset(const std::string& program)
{
    // Searches for the marker as raw bytes with the length from sizeof, so a zero byte inside it
    // would not cut the search short. Gives npos when the program carries no record.
    return program.find(std::string(include_list.marker, sizeof include_list.marker));
}

// Reads four bytes, lowest first, at any offset, aligned or not; at + 3 must lie inside s. The
// bytes 10 02 00 00 (hex) are taken from the last to the first and give 0x210, which is 528.
uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    // Without the cast to uint8_t a byte of 0x80 or above could be sign-extended where char is
    // signed, and would set all the higher bits of v.
    for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)s[at + i];
    return v;
}

// The reverse of le32: overwrites four bytes in place, so the length of s and everything behind
// them stay as they were. 528 is stored as 10 02 00 00 (hex).
void put_le32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) s[at + i] = (char)(v >> (8 * i));
}

void write(const std::string& path, const std::string& bytes, fs::perms mode = fs::perms(0755))
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the mode changes and before a caller runs the file.
    std::ofstream(path, std::ios::binary) << bytes;
    // Sets the exact mode, whatever the umask gave the new file. A program needs its execute bits
    // here, hence the default of 0755.
    fs::permissions(path, mode);
}

// A set makes the comparison independent of the directory's order; comparing it whole also reveals
// a temporary file left behind.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The top of every transcript, up to the first memory line. A program whose record was never
// filled in lists zeros for all four numbers.
std::string listing(uint32_t font_at, uint32_t font_length, uint32_t picture_at, uint32_t picture_length)
{
    return "List of added files:\n  STDFNT.QFN at " + std::to_string(font_at) + ", length " +
           std::to_string(font_length) + ".\n  ZELM1.PCX at " + std::to_string(picture_at) + ", length " +
           std::to_string(picture_length) + ".\nDEBUG: Free memory 1048576\n";
}

std::string loaded() { return "loadPCX returned 0\nPicture: 169x105\nloadfont returned 0\n"; }

std::string random_mode_end()
{
    return "  RANDOM MODE....\nDEBUG: Free memory " + free_after_buffers +
           "\nPress any key to continue with share_rec()...\n"
           "ZELM is a VEXTRAL production. Thanks for watching!\nVEXTRAL, ZELM V1.42.23111998\n\n";
}

// The transcript of an installed program whose own length before the
// installation was l0.
std::string installed_run(uint32_t l0)
{
    // The font begins where the program itself ended and the picture follows without a gap: with
    // l0 = 300000 and a font of 5000 bytes, the picture would be at 305000.
    return listing(l0, (uint32_t)font.size(), l0 + (uint32_t)font.size(), (uint32_t)picture.size()) + loaded() +
           random_mode_end();
}

// Gives each test a folder of its own with a program not yet installed and the two files it takes
// in. The members are initialised in the order they are declared, so dir has to stay ahead of
// program.
class FirstRun : public ::testing::Test {
protected:
    std::string dir = make_temp_dir("first-run");
    // The program prints its own path, and first_time() compares that text exactly, so symbolic
    // links in the temporary path are resolved here first.
    std::string program = fs::weakly_canonical(dir + "/zelm").string();
    std::string fresh = read_file(fresh_program);
    void SetUp() override
    {
        // Stops here if the program could not be read; later comparisons against an empty string
        // would say little.
        ASSERT_GT(fresh.size(), 100000u);
        write(program, fresh);
        write(dir + "/STDFNT.QFN", font, fs::perms(0644));
        write(dir + "/ZELM1.PCX", picture, fs::perms(0644));
    }
    // One test takes write permission from the folder. It is given back here, also after a failed
    // assertion, so that the folder's contents can be removed.
    void TearDown() override { fs::permissions(dir, fs::perms::owner_all); }
    RunResult run(const std::vector<std::string>& args = random_run) { return run_program(args, dir, program); }
    std::string first_time() const { return "First time, you execute " + program + "\n"; }
    std::string adding() const
    {
        // The second offset already counts the font that was appended just before the picture.
        return "Adding first file STDFNT.QFN at " + std::to_string(fresh.size()) +
               "...\nAdding second file ZELM1.PCX at " + std::to_string(fresh.size() + font.size()) + "...\n";
    }
};

// Checks what the other tests build on: a single record in the program, and an installed file that
// is exactly the fresh program, the font and the picture in that order.
TEST(Start, TheBuiltProgramIsInstalledAndCarriesTheMarkerOnce)
{
    std::string fresh = read_file(fresh_program), installed = read_file(ZELM_BINARY);
    std::string marker(include_list.marker, sizeof include_list.marker);
    ASSERT_NE(record_offset(fresh), std::string::npos);
    EXPECT_EQ(fresh.find(marker, record_offset(fresh) + 1), std::string::npos);
    // A search gives the first hit, so this also fails if the opening 17 characters of the marker
    // stand alone somewhere ahead of the record.
    EXPECT_EQ(fresh.find(marker.substr(0, 17)), record_offset(fresh)) << "a second copy of the marker text";
    ASSERT_EQ(installed.size(), fresh.size() + font.size() + picture.size());
    EXPECT_EQ(installed.substr(fresh.size(), font.size()), font);
    EXPECT_EQ(installed.substr(fresh.size() + font.size()), picture);
    // The byte in front of the record belongs to nothing: the false-start
    // test below may change it.
    EXPECT_EQ(fresh[record_offset(fresh) - 1], '\0');
}

TEST(Start, ConsoleTranscriptsOfAnInstalledProgram)
{
    // The length before installation is not stored beside the test, so it is worked out by taking
    // the two appended files off the installed size.
    uint32_t l0 = (uint32_t)(fs::file_size(ZELM_BINARY) - font.size() - picture.size());
    std::string head =
        listing(l0, (uint32_t)font.size(), l0 + (uint32_t)font.size(), (uint32_t)picture.size()) + loaded();
    std::string end = "ZELM is a VEXTRAL production. Thanks for watching!\nVEXTRAL, ZELM V1.42.23111998\n\n";
    // clang-format off
    struct Case { const char* what; std::vector<std::string> args; int code; std::string out; } cases[] = {
        {"random mode", random_run, 0, installed_run(l0)},
        {"a card found", {"--headless", "--frames", "3", "--input", "silence"}, 0,
         head + "find_sb returned: 1\nsbinit returned 0\nFound: SB on IRQ 5, DMA 1 and Base 220h\nDSP V4.05\n"
                "DEBUG: Free memory (less the driver's buffers)\nPress any key to continue with share_rec()...\n" + end},
        {"no card", {"--headless", "--frames", "3", "--card", "none"}, 1,
         head + "find_sb returned: 0\nZELM Error in Module SBDRV in function find_sb()[1]:\n No Soundblaster found\n"
                "ZELM: Trying Default-Values (IRQ=5, DMA8=1, DMA16=5, Base=220h)\nPlease press any key to continue...\n"
                "sbinit returned 1\nFound: SB on IRQ 5, DMA 1 and Base 220h\nDSP V0.00\n"
                "ZELM Error in Module SBDRV[1]: No Soundblaster found\n"},
    };
    // clang-format on
    for (auto& c : cases) {
        // Starts in an empty folder, so the font and the picture can come from nowhere but the
        // program file.
        RunResult r = run_program(c.args, make_temp_dir("anywhere"));
        EXPECT_EQ(r.exit_code, c.code) << c.what << "\n" << r.err;
        // What the card's driver takes from the heap is its own business.
        std::string with_card = "DEBUG: Free memory (less the driver's buffers)\n";
        // The pattern takes at most six digits before the newline. The first memory line, 1048576,
        // has seven and stays exact, while the figure printed after the driver has taken its
        // buffers is replaced by the placeholder.
        if (c.out.find(with_card) != std::string::npos)
            r.out = std::regex_replace(r.out, std::regex("DEBUG: Free memory [0-9]{1,6}\n"), with_card);
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

TEST(Start, DamagedCopiesEndWithTheLoadErrors)
{
    std::string installed = read_file(ZELM_BINARY);
    size_t rec = record_offset(installed);
    // In the record the font's offset lies at byte 33 and its length at 37; the picture's pair
    // follows 21 bytes later, at 54 and 58.
    uint32_t font_at = le32(installed, rec + 33);
    std::string dir = make_temp_dir("damaged");
    std::string past_end = installed, not_a_font = installed;
    // Moves the picture's start 100 bytes beyond the end of the file. Its length is untouched, so
    // the listing below differs in that one offset.
    put_le32(past_end, rec + 54, (uint32_t)installed.size() + 100);
    not_a_font[font_at + 2 + 22] = 'X';  // the last byte of the magic
    std::string a = fs::weakly_canonical(dir + "/picture-past-end").string();
    std::string b = fs::weakly_canonical(dir + "/no-font").string();
    write(a, past_end);
    write(b, not_a_font);
    // The font was appended right at the program's old end, so its offset is also the program's
    // length before installation.
    uint32_t l0 = font_at;
    std::string list = listing(l0, (uint32_t)font.size(), l0 + (uint32_t)font.size(), (uint32_t)picture.size());
    // clang-format off
    struct Case { std::string program; int code; std::string out; } cases[] = {
        {a, 202,
         listing(l0, (uint32_t)font.size(), (uint32_t)installed.size() + 100, (uint32_t)picture.size()) +
             "loadPCX returned 2\nZELM Error in Module PCXDRV function loadPCX[1]: Can't load " + a +
             "\nPress any key to exit...\n"},
        {b, 201,
         list + "loadPCX returned 0\nPicture: 169x105\nloadfont returned 2\nZELM Error in function init_main()[2]: " +
             b + " is no FONT File or is corrupt !\nPress any key to exit..."},
    };
    // clang-format on
    for (auto& c : cases) {
        // A key is waiting: the error's wait takes it and the run still ends.
        std::vector<std::string> args = random_run;
        // The picture is loaded before the font. The first copy therefore stops with 202 and never
        // mentions loadfont, while the second gets past loadPCX and stops with 201.
        args.insert(args.end(), {"--keys", "x@start"});
        RunResult r = run_program(args, dir, c.program);
        EXPECT_EQ(r.exit_code, c.code) << c.program << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.program;
    }
}

TEST_F(FirstRun, TakesInBothFilesAndTheCopyWorksFromAnotherFolder)
{
    RunResult r = run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The installing start does not end after the update: it goes on to load both files and prints
    // a whole normal run behind the installation's lines.
    EXPECT_EQ(r.out, first_time() + adding() + installed_run((uint32_t)fresh.size()));

    std::string now = read_file(program);
    ASSERT_EQ(now.size(), fresh.size() + font.size() + picture.size());
    size_t rec = record_offset(now);
    EXPECT_EQ(rec, record_offset(fresh));
    // The record is 62 bytes long. Everything before and behind it must be unchanged, so the
    // update may touch nothing else of the program's own bytes.
    EXPECT_EQ(now.substr(0, rec), fresh.substr(0, rec));
    EXPECT_EQ(now.substr(rec + 62, fresh.size() - rec - 62), fresh.substr(rec + 62));
    EXPECT_EQ(now.substr(rec + 18, 2), std::string(2, '\0'));
    EXPECT_EQ(le32(now, rec + 33), fresh.size());
    EXPECT_EQ(le32(now, rec + 37), font.size());
    EXPECT_EQ(le32(now, rec + 54), fresh.size() + font.size());
    EXPECT_EQ(le32(now, rec + 58), picture.size());
    EXPECT_EQ(now.substr(fresh.size(), font.size()), font);
    EXPECT_EQ(now.substr(fresh.size() + font.size()), picture);
    // The updated program must keep its mode, or it could not be started again.
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::mask, fs::perms(0755));
    // Nothing but the three original names may remain, so no working file of the update is left in
    // the folder.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"zelm", "STDFNT.QFN", "ZELM1.PCX"}));

    // Installed: a second start prints nothing of the installation, and a
    // copy in a folder without the two files starts the same.
    r = run();
    EXPECT_EQ(r.out, installed_run((uint32_t)fresh.size()));
    std::string elsewhere = make_temp_dir("copied") + "/zelm";
    // Copies the program by itself, without the font and the picture, and starts it from yet
    // another working folder.
    write(elsewhere, now);
    r = run_program(random_run, make_temp_dir("cwd"), elsewhere);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, installed_run((uint32_t)fresh.size()));
}

TEST_F(FirstRun, AMissingPictureEndsWithExitCode1AndChangesNothing)
{
    fs::remove(dir + "/ZELM1.PCX");
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // There is no "Adding" line even for the font, which is present: the program takes in both
    // files or neither.
    EXPECT_EQ(r.out, first_time() + "Can't add file ZELM1.PCX\n");
    EXPECT_EQ(read_file(program), fresh);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"zelm", "STDFNT.QFN"}));

    // The failed start left the record unfilled, so once the picture is there the next start
    // installs as if it were the first.
    write(dir + "/ZELM1.PCX", picture, fs::perms(0644));
    r = run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, first_time() + adding() + installed_run((uint32_t)fresh.size()));
}

TEST_F(FirstRun, AProgramThatCannotBeUpdatedTriesAgainEveryStart)
{
    // The start goes on without the installation. Its record still holds zeros, so the listing
    // shows them and loading the picture fails with exit code 202.
    std::string never_installed = listing(0, 0, 0, 0) +
                                  "loadPCX returned 2\nZELM Error in Module PCXDRV function loadPCX[1]: Can't load " +
                                  program + "\nPress any key to exit...\n";
    // clang-format off
    struct Case { const char* what; fs::perms file, folder; } cases[] = {
        {"a read-only program", fs::perms(0555), fs::perms(0755)},
        {"a folder that takes no new file", fs::perms(0755), fs::perms(0555)},
    };
    // clang-format on
    for (auto& c : cases) {
        fs::permissions(dir, fs::perms(0755));
        fs::permissions(program, c.file);
        fs::permissions(dir, c.folder);
        // The second start must print the same as the first, which shows that a failed update does
        // not mark the program as installed.
        for (int start = 0; start < 2; start++) {
            RunResult r = run();
            EXPECT_EQ(r.exit_code, 202) << c.what;
            EXPECT_EQ(r.out, first_time() + never_installed) << c.what;
        }
        EXPECT_EQ(read_file(program), fresh) << c.what;
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"zelm", "STDFNT.QFN", "ZELM1.PCX"})) << c.what;
    }
}

TEST_F(FirstRun, AFalseStartRightBeforeTheRecordDoesNotHideIt)
{
    size_t rec = record_offset(fresh);
    // Puts the marker's first character, 'Z', directly before the record, so the file reads 'Z'
    // twice. A search that drops the second 'Z' when the first attempt breaks off would miss the
    // record. The file's length stays the same, and so do the expected offsets.
    fresh[rec - 1] = include_list.marker[0];
    write(program, fresh);
    RunResult r = run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, first_time() + adding() + installed_run((uint32_t)fresh.size()));
    std::string now = read_file(program);
    // The extra 'Z' has to survive, and the font's offset has to land in the real record, not one
    // byte too early.
    EXPECT_EQ(now[rec - 1], 'Z');
    EXPECT_EQ(le32(now, rec + 33), fresh.size());
}

}  // namespace
