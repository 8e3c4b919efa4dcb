// Several files on the command line are one run: each plays in its turn, the
// picture going on, and the end of the last ends the run; a render takes
// them all, as one file of their joined sound would be.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/run_zelm.h"
#include "support/spectrum_bars.h"

namespace {

constexpr double frame_s = 14267.0 / 1000000;  // one refresh of the display

RunResult ffmpeg(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(all, "", "/usr/bin/ffmpeg");
}

// Three tones of 2 s (1, 2 and 4 kHz: bins 23, 46 and 93) in three kinds of
// file, and the same sound as one file.
struct Album {
    std::vector<std::string> files;
    std::string joined;
};

Album make_album(const std::string& dir)
{
    Album a;
    const char* kinds[] = {"wav", "m4a", "flac"};
    const char* codecs[] = {"pcm_s16le", "alac", "flac"};
    std::vector<std::string> concat;
    for (int i = 0; i < 3; i++) {
        std::string tone = "sine=f=" + std::to_string(1000 << i) + ":r=44100:d=2,volume=4";
        a.files.push_back(dir + "/" + std::to_string(i + 1) + "." + kinds[i]);
        EXPECT_EQ(ffmpeg({"-f", "lavfi", "-i", tone, "-c:a", codecs[i], a.files.back()}).exit_code, 0);
        concat.insert(concat.end(), {"-i", a.files.back()});
    }
    a.joined = dir + "/joined.wav";
    concat.insert(concat.end(), {"-filter_complex", "concat=n=3:v=0:a=1", a.joined});
    EXPECT_EQ(ffmpeg(concat).exit_code, 0);
    return a;
}

// The last pass's dump, and the tallest bar of each dump in order.
struct Dumps {
    int last = -1;
    std::vector<int> bars;
};

Dumps read_dumps(const std::string& dir)
{
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    Dumps d;
    for (auto& name : names) {
        d.bars.push_back(tallest_bar_of(dir + "/" + name));
        d.last = std::stoi(name.substr(6, 6));
    }
    return d;
}

double duration_s(const std::string& video)
{
    RunResult r = run_program({"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", video}, "",
                              "/usr/bin/ffprobe");
    return std::atof(r.out.c_str());
}

TEST(SeveralFiles, PlayInOrderAsOneRunThatEndsAfterTheLast)
{
    std::string dir = make_temp_dir("several-files");
    Album album = make_album(dir);
    auto render = [&](const std::string& out, std::vector<std::string> inputs) {
        std::vector<std::string> args = {"--headless",    "--keys",       "C@1 F2@1", "--dump",
                                         dir + "/" + out, "--dump-every", "10"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return run_program(args, dir);
    };
    RunResult words = render("words", {"1.wav", "2.m4a", "3.flac"});
    ASSERT_EQ(words.exit_code, 0) << words.err;
    EXPECT_EQ(words.err,
              "zelm: taking 3 files as the input, one after another\n"
              "zelm: playing 1 of 3: 1.wav\nzelm: playing 2 of 3: 2.m4a\nzelm: playing 3 of 3: 3.flac\n"
              "zelm: input 3.flac ended: end of file, going on with silence\n");
    // --input given again, and a folder (its files by name), are the same run.
    std::filesystem::create_directory(dir + "/album");
    for (auto& f : album.files)
        std::filesystem::copy(f, dir + "/album/" + std::filesystem::path(f).filename().string());
    RunResult options = render("options", {"--input", "1.wav", "--input", "2.m4a", "--input", "3.flac"});
    RunResult folder = render("folder", {"album"});
    RunResult joined = render("joined", {"joined.wav"});
    for (auto* r : {&options, &folder, &joined}) ASSERT_EQ(r->exit_code, 0) << r->err;

    Dumps w = read_dumps(dir + "/words"), j = read_dumps(dir + "/joined");
    // Each tone at its own time: the peak goes from bin to bin, in order.
    std::vector<int> order;
    for (int bar : w.bars)
        if ((bar == 23 || bar == 46 || bar == 93) && (order.empty() || order.back() != bar)) order.push_back(bar);
    EXPECT_EQ(order, (std::vector<int>{23, 46, 93}));
    EXPECT_EQ(w.bars, j.bars) << "three files show as their sound joined in one";
    EXPECT_EQ(w.last, j.last) << "the run ends after the last, as after one file";
    for (const char* other : {"options", "folder"}) {
        Dumps o = read_dumps(dir + "/" + other);
        EXPECT_EQ(o.bars, w.bars) << other;
        EXPECT_EQ(o.last, w.last) << other;
    }
}

TEST(SeveralFiles, ARecordingOfThemIsTheirSoundJoined)
{
    std::string dir = make_temp_dir("several-record");
    Album album = make_album(dir);
    std::vector<std::string> args = {"--headless", "--record-size", "320x240", "--record", dir + "/three.mkv"};
    args.insert(args.end(), album.files.begin(), album.files.end());
    RunResult three = run_program(args);
    RunResult one = run_program({"--headless", "--record-size", "320x240", "--record", dir + "/one.mkv", album.joined});
    ASSERT_EQ(three.exit_code, 0) << three.err;
    ASSERT_EQ(one.exit_code, 0) << one.err;
    double joined_s = duration_s(dir + "/one.mkv");
    EXPECT_GT(joined_s, 6.0) << "the intro and the 6 s of the tones";
    EXPECT_NEAR(duration_s(dir + "/three.mkv"), joined_s, frame_s);
}

}  // namespace
