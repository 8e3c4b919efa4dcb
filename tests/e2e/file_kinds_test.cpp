// Every kind of audio file people bring, made here by ffmpeg: libsndfile reads
// what it knows, FFmpeg's libraries the rest, and each gives its tone's bar.
#include <gtest/gtest.h>

#include <fstream>

#include "support/run_zelm.h"
#include "support/spectrum_bars.h"

namespace {

// `args` between a 1000 Hz tone of 3 s (and any other inputs they add) and the output.
RunResult ffmpeg(const std::string& dir, const std::vector<std::string>& args, const std::string& out)
{
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y",
                                    "-f",           "lavfi",     "-i",    "sine=f=1000:r=44100:d=3,volume=4"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(dir + "/" + out);
    return run_program(all, "", "/usr/bin/ffmpeg");
}

TEST(FileKinds, EachKindGivesItsTonesBar)
{
    // clang-format off
    struct Case { const char* file; std::vector<std::string> args; } cases[] = {
        {"aac.m4a", {"-c:a", "aac"}},
        {"alac.m4a", {"-c:a", "alac"}},
        {"tone.wma", {"-c:a", "wmav2"}},
        {"opus.webm", {"-c:a", "libopus"}},
        {"vorbis.mkv", {"-c:a", "libvorbis"}},
        // The first audio stream of a video; its pictures are never decoded.
        {"video.mp4", {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=3", "-c:v", "libx264", "-c:a", "aac", "-shortest"}},
        // Six channels at 48 kHz, the tone in the front left alone: down-mixed to stereo and resampled.
        {"six.m4a", {"-af", "pan=5.1|FL=c0", "-ar", "48000", "-c:a", "aac"}},
    };
    // clang-format on
    std::string dir = make_temp_dir("file-kinds");
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        RunResult made = ffmpeg(dir, c.args, c.file);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        std::string dumps = dir + "/" + c.file + ".dumps";
        RunResult r = run_program({"--headless", "--frames", "40", "--input", dir + "/" + c.file, "--keys", "C@1 F2@1",
                                   "--dump", dumps, "--dump-every", "1000"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // 1024 samples a channel at 44100 Hz: 1000 Hz falls on bin 23.
        EXPECT_EQ(tallest_bar_of(dumps + "/frame-000039.png"), 23);
    }
}

TEST(FileKinds, AFileWithoutSoundGetsOneTrueLineAndExitCode2)
{
    std::string dir = make_temp_dir("file-kinds-none");
    std::ofstream(dir + "/notes.m4a") << "a shopping list, not a song\n";
    std::ofstream(dir + "/notes.mp3") << "a shopping list, not a song\n";  // libsndfile's MPEG decoder tries it too
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (char)(i * 7919 % 253 + 1);
    std::ofstream(dir + "/noise.mp3", std::ios::binary) << noise;
    std::ofstream(dir + "/empty.m4a");
    ASSERT_EQ(
        ffmpeg(dir, {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-map", "1", "-c:v", "libx264"}, "pictures.mp4")
            .exit_code,
        0);
    // clang-format off
    struct Case { const char* file; const char* says; } cases[] = {
        {"notes.m4a", "it is text, not sound"},
        {"notes.mp3", "it is text, not sound"},
        {"noise.mp3", "it is no sound or video file that FFmpeg knows"},
        {"empty.m4a", "it is empty"},
        {"pictures.mp4", "it holds no sound, only video"},
    };
    // clang-format on
    for (auto& c : cases) {
        std::string path = dir + "/" + c.file;
        RunResult r = run_program({"--headless", "--frames", "3", "--input", path});
        EXPECT_EQ(r.exit_code, 2) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(r.err, "zelm: cannot read input " + path + ": " + c.says + "\n");
    }
    // Named as a word, it is taken as the input first.
    RunResult word = run_program({"--headless", "--frames", "3", "notes.m4a"}, dir);
    EXPECT_EQ(word.exit_code, 2);
    EXPECT_EQ(word.err,
              "zelm: taking notes.m4a as --input notes.m4a\n"
              "zelm: cannot read input notes.m4a: it is text, not sound\n");
}

// A file cut short (a download that stopped) plays as far as it goes; the
// decoders' own remarks on it (mpg123's on a header that promises more)
// stay off the terminal, and the one line is ours.
TEST(FileKinds, ACutFilePlaysToWhereItEndsAndOnlyWeSaySo)
{
    std::string dir = make_temp_dir("file-kinds-cut");
    // clang-format off
    struct Case { const char* file; std::vector<std::string> args; } cases[] = {
        {"tone.mp3", {"-c:a", "libmp3lame"}},                        // libsndfile's
        {"tone.m4a", {"-c:a", "aac", "-movflags", "+faststart"}},    // FFmpeg's, its index in front
    };
    // clang-format on
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(ffmpeg(dir, c.args, c.file).exit_code, 0);
        std::string whole = read_file(dir + "/" + c.file), path = dir + "/cut-" + c.file;
        std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() / 2);
        std::string dumps = dir + "/" + c.file + ".dumps";
        RunResult r =
            run_program({"--headless", "--input", path, "--keys", "C@1 F2@1", "--dump", dumps, "--dump-every", "39"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "zelm: input " + path + " ended: end of file, going on with silence\n");
        EXPECT_EQ(tallest_bar_of(dumps + "/frame-000039.png"), 23) << "the tone, as far as it went";
    }
}

}  // namespace
