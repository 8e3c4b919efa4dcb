// The first-run installation, on small stand-in executables that hold the
// record between other bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/include_list.h"
#include "support/run_zelm.h"

namespace fs = std::filesystem;

namespace {

// The raw bytes in memory are the form in which the record lies in the executable, 62 of them.
std::string record_bytes(const IncludeList& list) { return std::string((const char*)&list, sizeof list); }

// Builds the value from the highest byte down. The cast keeps a byte of 0x80 or more from being
// sign-extended over the others: 0x30 0x01 0x00 0x00 gives 304.
uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)s[at + i];
    return v;
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A set has its own order, so the unspecified order of a directory listing does not matter.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class IncludeListInstall : public ::testing::Test {
protected:
    // The members are initialised in the order declared, which the later ones rely on: exe needs
    // dir, and fresh needs before and after. This copy is taken first because an install changes
    // the global record.
    IncludeList saved = include_list;
    std::string old_cwd = fs::current_path().string();
    std::string dir = make_temp_dir("install");
    std::string exe = dir + "/prog.exe";
    // 304 bytes against 707 for the picture, so swapped lengths or offsets would show.
    std::string font = std::string(300, 'f') + "FONT";
    std::string picture = std::string(700, 'p') + "PICTURE";
    // False starts in front of the record: a cut-off marker, the marker
    // without its zero byte, and a 'Z' right before the record.
    std::string before = std::string(1000, '\x90') + "ZELM INCLUDE LIS" + std::string(20, '\x90') +
                         std::string(include_list.marker, 17) + "X" + std::string(50, '\x90') + "Z";
    std::string after = std::string(400, '\x33');
    // 1105 bytes, the record of 62 and 400 more make 1567, the offset at which the font should
    // land.
    std::string fresh = before + record_bytes(include_list) + after;

    IncludeListInstall()
    {
        write(exe, fresh);
        write(dir + "/STDFNT.QFN", font);
        write(dir + "/ZELM1.PCX", picture);
        // The two added files are opened by bare name, so they are looked for in the working
        // directory, not beside the executable.
        fs::current_path(dir);
    }
    ~IncludeListInstall() override
    {
        fs::current_path(old_cwd);
        // The record is a global shared by the tests; without this the next one would build its
        // executable from an installed record.
        include_list = saved;
        // Undoes whatever mode a test left on the folder, since files cannot be removed from a
        // folder without write permission.
        fs::permissions(dir, fs::perms::owner_all);
    }
    std::string install()
    {
        testing::internal::CaptureStdout();
        install_include_list(exe.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(IncludeListInstall, AppendsBothFilesAndPatchesTheRecord)
{
    // The record as built must still ask for an installation, or the rest of the test would check
    // nothing.
    ASSERT_EQ(include_list.first_run, 1);
    // An uncommon mode, so that its survival is no accident of the defaults.
    chmod(exe.c_str(), 0750);
    std::string out = install();
    size_t l0 = fresh.size(), at = before.size();
    EXPECT_EQ(out, "First time, you execute " + exe + "\nAdding first file STDFNT.QFN at " + std::to_string(l0) +
                       "...\nAdding second file ZELM1.PCX at " + std::to_string(l0 + font.size()) + "...\n");

    std::string now = read_file(exe);
    ASSERT_EQ(now.size(), l0 + font.size() + picture.size());
    EXPECT_EQ(now.substr(0, at), before);
    // The record is patched in place: its 62 bytes keep their size, and what follows them does not
    // move.
    EXPECT_EQ(now.substr(at + 62, after.size()), after);
    EXPECT_EQ(now.substr(l0, font.size()), font);
    EXPECT_EQ(now.substr(l0 + font.size()), picture);
    std::string rec = now.substr(at, 62);
    EXPECT_EQ(rec.substr(0, 18), std::string(include_list.marker, 18));
    // The flag is cleared only in the file, so the next start skips the installation, while the
    // running copy keeps 1.
    EXPECT_EQ(rec.substr(18, 2), std::string(2, '\0'));
    EXPECT_EQ(rec.substr(20, 13), record_bytes(saved).substr(20, 13));
    EXPECT_EQ(rec.substr(41, 13), record_bytes(saved).substr(41, 13));
    // The record holds a marker of 18 bytes, a flag of 2, then two entries of 21, each a name of
    // 13, an offset and a length. The first entry's offset is thus at 20 + 13 = 33, the second's
    // at 41 + 13 = 54.
    EXPECT_EQ(le32(rec, 33), l0);
    EXPECT_EQ(le32(rec, 37), font.size());
    EXPECT_EQ(le32(rec, 54), l0 + font.size());
    EXPECT_EQ(le32(rec, 58), picture.size());

    // The running program's record says the same, but for first_run. (Its
    // packed fields are copied out: EXPECT_EQ binds references.)
    EXPECT_EQ(include_list.first_run, 1);
    EXPECT_EQ(uint32_t{include_list.font_entry.offset}, l0);
    EXPECT_EQ(uint32_t{include_list.font_entry.length}, font.size());
    EXPECT_EQ(uint32_t{include_list.picture_entry.offset}, l0 + font.size());
    EXPECT_EQ(uint32_t{include_list.picture_entry.length}, picture.size());

    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::mask, fs::perms(0750));
    // No working file may stay behind in the folder.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"prog.exe", "STDFNT.QFN", "ZELM1.PCX"}));
}

TEST_F(IncludeListInstall, AnInstalledProgramDoesNothing)
{
    include_list.first_run = 0;
    // Not even the greeting is printed: the flag in memory is checked before anything else shows.
    EXPECT_EQ(install(), "");
    EXPECT_EQ(read_file(exe), fresh);
}

// Copies started together: another one installed the program after this one
// started, so the file holds the installed program. This one takes its
// record and writes nothing.
TEST_F(IncludeListInstall, AProgramAnotherCopyInstalledMeanwhileIsTakenAsItIs)
{
    install();
    std::string installed = read_file(exe);
    ASSERT_EQ(installed.size(), fresh.size() + font.size() + picture.size());
    include_list = saved;  // this copy's own image, never installed
    // The greeting comes from this copy's own flag; the missing "Adding" lines show that the
    // file's record was then found to be installed.
    EXPECT_EQ(install(), "First time, you execute " + exe + "\n");
    EXPECT_EQ(read_file(exe), installed);
    // Unlike after an installation of its own, the flag is 0 here, because the record is taken
    // over from the file.
    EXPECT_EQ(include_list.first_run, 0);
    EXPECT_EQ(uint32_t{include_list.font_entry.offset}, fresh.size());
    EXPECT_EQ(uint32_t{include_list.picture_entry.offset}, fresh.size() + font.size());
    EXPECT_EQ(uint32_t{include_list.picture_entry.length}, picture.size());
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"prog.exe", "STDFNT.QFN", "ZELM1.PCX"}));
}

TEST_F(IncludeListInstall, WhatCannotBeUpdatedStaysAsItWas)
{
    // clang-format off
    struct Case {
        const char* what;
        std::string contents;
        fs::perms file_mode, folder_mode;
        std::string message;
    } cases[] = {
        {"a read-only program", fresh, fs::perms(0555), fs::perms(0755), ""},
        {"a read-only folder", fresh, fs::perms(0755), fs::perms(0555), ""},
        {"no record in the program", before + after, fs::perms(0755), fs::perms(0755), "No INCLUDE LIST found...\n"},
        {"only a record cut short", before + record_bytes(include_list).substr(0, 17), fs::perms(0755),
         fs::perms(0755), "No INCLUDE LIST found...\n"},
    };
    // clang-format on
    for (auto& c : cases) {
        // The case before may have left the folder read-only, so the rights come back first. The
        // modes under test are set only after the file is written.
        fs::permissions(dir, fs::perms::owner_all);
        write(exe, c.contents);
        fs::permissions(exe, c.file_mode);
        fs::permissions(dir, c.folder_mode);
        EXPECT_EQ(install(), "First time, you execute " + exe + "\n" + c.message) << c.what;
        EXPECT_EQ(read_file(exe), c.contents) << c.what;
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"prog.exe", "STDFNT.QFN", "ZELM1.PCX"})) << c.what;
        // The running record must not point at data that was never added.
        EXPECT_EQ(uint32_t{include_list.font_entry.offset}, 0u) << c.what;
    }
}

TEST_F(IncludeListInstall, AFileThatCannotBeAddedEndsWithExitCode1)
{
    // clang-format off
    struct Case { const char* what; const char* remove; bool folder; const char* name; } cases[] = {
        {"no font", "STDFNT.QFN", false, "STDFNT.QFN"},
        {"no picture", "ZELM1.PCX", false, "ZELM1.PCX"},
        {"a folder in place of the font", "STDFNT.QFN", true, "STDFNT.QFN"},
    };
    // clang-format on
    for (auto& c : cases) {
        // The bare name works because the fixture made the folder the working directory.
        fs::remove_all(c.remove);
        if (c.folder) fs::create_directory(c.remove);
        // The console goes to standard error, where the death test looks.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                install_include_list(exe.c_str());
            },
            testing::ExitedWithCode(1), "First time, you execute .*\nCan't add file " + std::string(c.name) + "\n$")
            << c.what;
        // The exit happened in a child process, so this process still has its record with
        // first_run set, but changes to files would be visible here.
        EXPECT_EQ(read_file(exe), fresh) << c.what;
        EXPECT_EQ(fs::directory_entry(dir + "/" + c.remove).exists(), c.folder) << c.what;
        // A removed file leaves two names; a folder in its place keeps the count at three.
        EXPECT_EQ(names_in(dir).size(), 3u - (c.folder ? 0 : 1)) << c.what << ": a file was left behind";
        fs::remove_all(c.remove);
        write(c.remove, c.remove == std::string("STDFNT.QFN") ? font : picture);
    }
    // With both files back, the same program installs.
    EXPECT_NE(install().find("Adding second file ZELM1.PCX"), std::string::npos);
}

TEST_F(IncludeListInstall, AFailedCopyLeavesTheProgramAndItsRecordAsTheyWere)
{
    // A file whose size says 0 but which yields bytes: the copy does not
    // match the length recorded for it.
    fs::remove("STDFNT.QFN");
    fs::create_symlink("/proc/self/status", "STDFNT.QFN");
    // The "Adding" line is printed before the copy is checked, so it appears even though the
    // update fails. The picture is not reached.
    EXPECT_EQ(install(), "First time, you execute " + exe + "\nAdding first file STDFNT.QFN at " +
                             std::to_string(fresh.size()) + "...\nCan't update " + exe + "\n");
    EXPECT_EQ(read_file(exe), fresh);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"prog.exe", "STDFNT.QFN", "ZELM1.PCX"}));
    // Offsets noted during the attempt must not remain in memory, or the program would look for
    // its font at a place that does not exist.
    EXPECT_EQ(record_bytes(include_list), record_bytes(saved));
}

TEST_F(IncludeListInstall, APathOfAnyLengthWorks)
{
    // Two folder names of 120 and 150 characters take the path beyond 270, while each stays below
    // the usual limit of 255 for a single name.
    std::string deep = dir + "/" + std::string(120, 'd') + "/" + std::string(150, 'e');
    fs::create_directories(deep);
    // Only the executable moves. The font and the picture are still found in the working
    // directory.
    exe = deep + "/prog.exe";
    write(exe, fresh);
    EXPECT_NE(install().find("Adding second file"), std::string::npos);
    EXPECT_EQ(read_file(exe).size(), fresh.size() + font.size() + picture.size());
}

}  // namespace
