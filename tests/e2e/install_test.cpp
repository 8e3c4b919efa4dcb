// What `cmake --install` puts under a prefix and what the Debian package
// holds: a stripped program that starts from anywhere without writing to
// itself, a manual page with every option, key and exit status, a desktop
// entry and an icon; a package lintian finds no error in.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>

#include "host/run/options.h"
#include "scenes/scene_table.h"
#include "support/run_zelm.h"

namespace fs = std::filesystem;

namespace {

// Installs the build under a temporary prefix, or packs it as a .deb, and then inspects the result
// with the system's own tools: file, man, desktop-file-validate, dpkg-deb and lintian. The
// Installed tests share one install made before the first of them, so a test that changes the tree
// must put it back. The Package tests each build a package of their own. The list below ties the
// two together: its paths are relative to the install prefix, and the package must hold the same
// ones under ./usr/.
const char* const installed_files[] = {"bin/zelm",
                                       "share/man/man1/zelm.1.gz",
                                       "share/applications/zelm.desktop",
                                       "share/icons/hicolor/256x256/apps/zelm.png",
                                       "lib/zelm/zelm-media.so",
                                       "share/doc/zelm/copyright",
                                       "share/doc/zelm/changelog.gz"};

// What `file` says of a program or a library.
std::string file_kind(const std::string& path) { return run_program({"-b", path}, "", "/usr/bin/file").out; }

class Installed : public testing::Test {
protected:
    // Runs once for the whole suite, since nothing in the tests needs a fresh install. The result
    // is only stored here; SetUp judges it before each test.
    static void SetUpTestSuite()
    {
        prefix = new std::string(make_temp_dir("prefix") + "/usr-local");
        install = new RunResult(run_program({"--install", ZELM_BUILD_DIR, "--prefix", *prefix}, "", ZELM_CMAKE));
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        delete install;
    }
    // A fatal failure in SetUp keeps the test body from running, so a broken install shows cmake's
    // output instead of a string of missing files.
    void SetUp() override { ASSERT_EQ(install->exit_code, 0) << install->out << install->err; }
    static std::string* prefix;
    static RunResult* install;
};
std::string* Installed::prefix = nullptr;
RunResult* Installed::install = nullptr;

TEST_F(Installed, TheProgramStartsFromAnyFolderAndNeverWritesToItself)
{
    for (const char* file : installed_files) EXPECT_TRUE(fs::is_regular_file(*prefix + "/" + file)) << file;
    std::string program = *prefix + "/bin/zelm";
    std::string before = read_file(program);
    // Stripped, as the build's own program is not.
    for (const char* file : {"bin/zelm", "lib/zelm/zelm-media.so"})
        EXPECT_NE(file_kind(*prefix + "/" + file).find(", stripped"), std::string::npos) << file;
    // file writes ", not stripped" for a program with its symbols, so the comma in the search
    // above is what tells the two apart. This check shows that the install did the stripping, not
    // the build.
    EXPECT_NE(file_kind(ZELM_BINARY).find("not stripped"), std::string::npos);
    // As under /usr/bin for a user: neither the program nor its folder can be written.
    fs::permissions(program, fs::perms(0555));
    fs::permissions(*prefix + "/bin", fs::perms(0555));
    std::vector<std::string> args = {"MUTE", "--headless", "--frames", "10"};
    RunResult built = run_program(args, make_temp_dir("cwd-built"));
    RunResult installed = run_program(args, make_temp_dir("cwd-installed"), program);
    // Write permission comes back before the first ASSERT that follows, because a failing ASSERT
    // leaves the test at once and the folder would stay locked for whatever uses or removes it
    // next.
    fs::permissions(*prefix + "/bin", fs::perms(0755));
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
    // The same run, but for where the files sit inside the smaller program.
    auto placeless = [](const std::string& out) { return std::regex_replace(out, std::regex(" at \\d+,"), " at N,"); };
    // Offsets differ between the two programs, so "at 51200, length 900" is compared as "at N,
    // length 900"; lengths and all other output must still agree.
    EXPECT_EQ(placeless(installed.out), placeless(built.out));
    std::smatch font;
    ASSERT_TRUE(std::regex_search(installed.out, font, std::regex(R"(STDFNT\.QFN at (\d+), length (\d+))")));
    // Offset plus length is the end of the embedded font, which must lie within the program file.
    EXPECT_LE(std::stoul(font[1]) + std::stoul(font[2]), before.size());
    // The bytes the program reports as its font are cut from the copy read before the runs.
    // compare gives 0 only if contents and length both match, so a wrong length fails too.
    EXPECT_EQ(before.compare(std::stoul(font[1]), std::stoul(font[2]), read_file(ZELM_BUILD_DIR "/STDFNT.QFN")), 0);
    EXPECT_EQ(installed.out.rfind("List of added files:\n", 0), 0u) << installed.out;
    EXPECT_EQ(installed.out.find("Adding"), std::string::npos) << installed.out;
    // Read again after the run and compared byte for byte with the copy from before it.
    EXPECT_EQ(read_file(program), before);
    // The video render of the manual's example: the installed program finds its recording module.
    std::string video = make_temp_dir("installed-video") + "/tone.mp4";
    RunResult recorded =
        run_program({"--headless", "--input", "tone=440", "--frames", "35", "--record", video}, "/", program);
    EXPECT_EQ(recorded.exit_code, 0) << recorded.err;
    // file_size throws where there is no file, so a missing video counts as 0 bytes and fails as
    // an ordinary expectation.
    EXPECT_GT(fs::exists(video) ? fs::file_size(video) : 0, 10000u);
}

TEST_F(Installed, TheManualPageRendersWithEveryOptionKeySceneAndExitStatus)
{
    // The wide page keeps long lines from wrapping, which would split the strings searched for
    // below. An empty MAN_KEEP_FORMATTING lets man drop bold and underline codes when its output
    // is not a terminal.
    RunResult man = run_program({"--warnings", "-l", *prefix + "/share/man/man1/zelm.1.gz"}, "", "/usr/bin/man", "",
                                {"MANWIDTH=200", "MAN_KEEP_FORMATTING=", "LC_ALL=C.UTF-8"});
    ASSERT_EQ(man.exit_code, 0) << man.err;
    EXPECT_EQ(man.err, "") << "groff's warnings";
    std::string text = man.out;
    for (const char* section : {"SYNOPSIS", "OPTIONS", "INPUTS", "KEYS", "FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    // The rows come from the tables the program itself is built with, so an option or key added
    // there without an entry in the manual fails here.
    for (auto& rows : {option_rows(), input_help(), key_help(scene_key_rows<SceneKeys>())}) {
        for (auto& row : rows) {
            if (row.left.empty()) continue;
            EXPECT_NE(text.find("       " + row.left), std::string::npos) << row.left;
        }
    }
    // Each scene key with what it shows; each exit status, --list-inputs' too.
    for (auto& row : scene_key_descriptions<SceneKeys>()) {
        // Pads the key to the column where the description starts: a key of 3 characters gets 4
        // spaces, one of 7 or more gets a single space.
        std::string key = row.left + std::string(row.left.size() < 7 ? 7 - row.left.size() : 1, ' ');
        EXPECT_NE(text.find("\n       " + key + row.right + "\n"), std::string::npos) << row.left;
    }
    size_t exits = text.find("\nEXIT STATUS\n"), examples = text.find("\nEXAMPLES\n");
    // A missing EXIT STATUS heading gives npos, the largest size_t, so this fails before substr
    // could throw on it.
    ASSERT_LT(exits, examples);
    std::string statuses = text.substr(exits, examples - exits);
    for (const char* code : {"0      ", "1      ", "2      ", "1 to 8 ", "200, 201, 202\n", "128+N  "})
        EXPECT_NE(statuses.find(std::string("\n       ") + code), std::string::npos) << code << statuses;
    EXPECT_NE(statuses.find("--list-inputs listed the inputs"), std::string::npos) << statuses;
    EXPECT_NE(statuses.find("--list-inputs found no sound server"), std::string::npos) << statuses;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n +zelm --headless --input \S+ --record \S+\.mp4\n)"))) << text;
}

TEST_F(Installed, TheDesktopEntryIsValidAndTheIconIsDrawnFromThePicture)
{
    std::string entry = *prefix + "/share/applications/zelm.desktop";
    RunResult check = run_program({entry}, "", "/usr/bin/desktop-file-validate");
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.out + check.err, "");
    std::string text = read_file(entry);
    EXPECT_NE(text.find("\nExec=zelm --input monitor\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=zelm\n"), std::string::npos) << text;

    png_image icon{};
    icon.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(
        png_image_begin_read_from_file(&icon, (*prefix + "/share/icons/hicolor/256x256/apps/zelm.png").c_str()));
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    icon.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE works from the width, height and format, so the format has to be set first;
    // RGBA takes 4 bytes a pixel.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(icon));
    ASSERT_TRUE(png_image_finish_read(&icon, nullptr, pixels.data(), 0, nullptr));
    // The picture fills the width; above and below it the ground is clear.
    EXPECT_EQ(pixels[3], 0) << "a corner is transparent";
    // Row 128, column 128 is pixel 32896, whose alpha is byte 131587.
    EXPECT_EQ(pixels[(128 * 256 + 128) * 4 + 3], 255) << "the middle is the picture";
    std::set<uint32_t> colours;
    // Clear pixels are left out, and the others are packed as 0xRRGGBB so that the set counts
    // distinct colours.
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i + 3]) colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    EXPECT_GT(colours.size(), 50u) << "the picture's colours, not a flat square";
}

// The Debian package CPack makes of the build, in a folder of its own.
class Package : public testing::Test {
protected:
    void SetUp() override
    {
        std::string out = make_temp_dir("package");
        RunResult made =
            run_program({"-G", "DEB", "--config", std::string(ZELM_BUILD_DIR) + "/CPackConfig.cmake", "-B", out}, "",
                        ZELM_CPACK, "", {}, 300);
        ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
        for (auto& entry : fs::directory_iterator(out))
            if (entry.path().extension() == ".deb") deb = entry.path().string();
        // Stops here if CPack reported success but left no .deb, as both tests hand this path to
        // other tools.
        ASSERT_NE(deb, "") << made.out;
    }
    std::string deb;
};

TEST_F(Package, HoldsWhatTheInstallDoesAndDependsOnRuntimeLibrariesOnly)
{
    EXPECT_TRUE(std::regex_match(fs::path(deb).filename().string(), std::regex(R"(zelm_[0-9.]+_[a-z0-9]+\.deb)")))
        << deb;
    RunResult depends = run_program({"-f", deb, "Depends"}, "", "/usr/bin/dpkg-deb");
    ASSERT_EQ(depends.exit_code, 0) << depends.err;
    for (const char* runtime : {"libsdl2-2.0-0", "libsndfile1", "libpng16-16", "libc6", "libstdc++6"})
        EXPECT_NE(depends.out.find(runtime), std::string::npos) << runtime << " in " << depends.out;
    // These are plain substring searches: "-dev" catches any development package, while "g++" does
    // not match the libstdc++6 required above.
    for (const char* build_only : {"-dev", "gtest", "benchmark", "cmake", "g++", "xvfb", "pulseaudio ", "pipewire"})
        EXPECT_EQ(depends.out.find(build_only), std::string::npos) << build_only << " in " << depends.out;
    RunResult contents = run_program({"-c", deb}, "", "/usr/bin/dpkg-deb");
    // The newline pins the end of the path, so a longer name that merely begins the same way does
    // not count.
    for (const char* file : installed_files)
        EXPECT_NE(contents.out.find("./usr/" + std::string(file) + "\n"), std::string::npos) << file;
}

// Debian's own check of a package: stripped files, a gzipped manual page, a
// copyright file, a changelog, a maintainer one can write to.
TEST_F(Package, LintianFindsNoError)
{
    if (!fs::exists("/usr/bin/lintian")) GTEST_SKIP() << "lintian is not installed (scripts/install-deps package)";
    RunResult lintian = run_program({"--fail-on", "error", deb}, "", "/usr/bin/lintian", "", {}, 300);
    std::vector<std::string> errors;
    for (auto& line : lines_of(lintian.out))
        if (line.rfind("E: ", 0) == 0) errors.push_back(line);
    // Comparing with an empty list makes a failure print the error lines themselves.
    EXPECT_EQ(errors, std::vector<std::string>{}) << lintian.out;
    EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
    RunResult maintainer = run_program({"-f", deb, "Maintainer"}, "", "/usr/bin/dpkg-deb");
    EXPECT_EQ(maintainer.out.find("localhost"), std::string::npos) << maintainer.out;
}

}  // namespace
