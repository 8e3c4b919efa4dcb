// A song of our own rendered headless from an audio file: the same frames on
// every run, and they show the song.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "support/run_zelm.h"
#include "support/sound_file.h"

namespace {

// Six seconds: a bass drum every half second under a rising tone.
std::string make_song(const std::string& dir)
{
    std::vector<float> frames;
    const int rate = 44100;
    // 264600 passes with two samples each, left then right, make 529200 floats.
    for (int i = 0; i < rate * 6; i++) {
        // beat is the time since the last drum stroke: t = 1.2 gives 0.2, which is past 0.15 and
        // so silent.
        double t = (double)i / rate, beat = std::fmod(t, 0.5);
        double drum = beat < 0.15 ? std::sin(2 * std::numbers::pi * 45 * beat) * std::exp(-beat * 20) : 0.0;
        // The pitch is the derivative of the phase, 300 + 400t, so the tone climbs from 300 Hz to
        // 2700 Hz over the six seconds.
        double tone = 0.3 * std::sin(2 * std::numbers::pi * (300 + 200 * t) * t);
        frames.push_back((float)(0.6 * drum + tone));
        // The tone is inverted on the right, so the channels differ. The peak stays within 0.6 +
        // 0.3 = 0.9 and does not clip.
        frames.push_back((float)(0.6 * drum - tone));
    }
    std::string path = dir + "/song.flac";
    // The callers assert that the path is not empty, so a failed write stops the test early.
    return write_sound_file(path, frames, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) ? path : "";
}

TEST(FileRender, TheSameSongGivesTheSameFramesAndTheyShowIt)
{
    std::string dir = make_temp_dir("file-render");
    std::string song = make_song(dir);
    ASSERT_FALSE(song.empty());
    std::vector<std::string> runs = {dir + "/a", dir + "/b", dir + "/quiet"};
    for (auto& out : runs) {
        std::string input = out == runs[2] ? "silence" : song;
        // At the default 70 frames a second, 280 frames last four seconds, so the song does not
        // run out. The three Escapes answer the start-up's waits.
        RunResult r = run_program({"--headless", "--input", input, "--frames", "280", "--dump", out, "--dump-every",
                                   "70", "--keys", "Esc@start Esc@start Esc@start F2@0"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "") << "a file that plays through gives no warning";
    }
    int differ_from_quiet = 0;
    for (const char* name : {"frame-000070.png", "frame-000140.png", "frame-000210.png", "frame-000279.png"}) {
        std::string a = read_file(runs[0] + "/" + name);
        // Two empty reads would compare equal, so an absent dump has to fail here.
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, read_file(runs[1] + "/" + name)) << name;
        differ_from_quiet += a != read_file(runs[2] + "/" + name);
    }
    EXPECT_EQ(differ_from_quiet, 4);
}

TEST(FileRender, AWordThatNamesAnAudioFileIsTakenAsTheInput)
{
    std::string dir = make_temp_dir("file-word");
    std::string song = make_song(dir);
    ASSERT_FALSE(song.empty());
    auto render = [&](const std::string& out, std::vector<std::string> args) {
        // --dump comes last because the folder pushed next is its value.
        for (const char* a : {"--headless", "--frames", "140", "--dump-every", "70", "--keys", "F2@0", "--dump"})
            args.push_back(a);
        args.push_back(dir + "/" + out);
        // Runs inside dir, so the bare word song.flac finds the file.
        return run_program(args, dir);
    };
    RunResult option = render("option", {"--input", song});
    RunResult word = render("word", {"song.flac"});
    RunResult both = render("both", {"--input", "silence", "song.flac"});
    RunResult quiet = render("quiet", {"--input", "silence"});
    for (auto* r : {&option, &word, &both, &quiet}) ASSERT_EQ(r->exit_code, 0) << r->err;
    EXPECT_EQ(word.err, "zelm: taking song.flac as --input song.flac\n");
    EXPECT_EQ(both.err, "zelm: ignoring song.flac: --input silence is given\n");
    EXPECT_EQ(word.out, option.out);
    for (const char* name : {"frame-000070.png", "frame-000139.png"}) {
        std::string a = read_file(dir + "/option/" + name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(read_file(dir + "/word/" + name), a) << name;
        // The explicit --input wins over the word, so these frames must be those of silence.
        EXPECT_EQ(read_file(dir + "/both/" + name), read_file(dir + "/quiet/" + name)) << name;
        // Without a difference between song and silence, the equal frames above would prove
        // nothing.
        EXPECT_NE(read_file(dir + "/quiet/" + name), a) << name;
    }
}

}  // namespace
