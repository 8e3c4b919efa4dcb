// The line-in as a user meets it: --input values the program refuses, and
// inputs that end while the run goes on.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/run_zelm.h"

namespace {

// Runs the zelm program headless and judges it by exit code, standard output and standard error. A
// refused input must stop it with code 2 and one exact message, while an input that runs out must
// be reported once and the run still finish with code 0. count_of serves that second check: it
// moves one character on after each match, so overlapping matches count too.
int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(AudioProgram, ABadInputEndsTheRunBeforeItStartsWithOneClearLine)
{
    // The test writes nothing here, so song.wav and none.raw stay missing.
    std::string dir = make_temp_dir("audio-program-bad");
    // clang-format off
    struct Case { std::string input, line; } cases[] = {
        {dir + "/song.wav", "zelm: cannot open input " + dir + "/song.wav: no such file\n"},
        {"raw=" + dir + "/none.raw", "zelm: cannot open raw input " + dir + "/none.raw: No such file or directory\n"},
        {"tone=loud", "zelm: --input tone=loud: the tone needs a frequency above 0 and up to 22050 Hz, as in tone=440\n"},
        {"device=", "zelm: --input device= needs a name (--list-inputs shows them)\n"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"--headless", "--frames", "5", "--input", c.input});
        EXPECT_EQ(r.exit_code, 2) << c.input;
        // The whole text is compared, so an extra line on standard error fails as surely as a
        // changed word.
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "") << c.input;
    }
}

TEST(AudioProgram, AnInputThatEndsLeavesSilenceAndTheRunGoesOn)
{
    std::string dir = make_temp_dir("audio-program-end");
    // A third of a second of a 300 Hz tone, as raw s16le and as a WAV file.
    std::vector<int16_t> samples;
    // 44100 / 3 is 14700 frames. A 300 Hz period takes 147 frames, so the tone stops after exactly
    // 100 periods.
    for (int i = 0; i < 44100 / 3; i++) {
        auto v = (int16_t)(16000 * std::sin(2 * std::numbers::pi * 300 * i / 44100));
        samples.push_back(v);
        samples.push_back(v);
    }
    std::string raw;
    for (int16_t v : samples) {
        // Low byte first: -2 is 0xFFFE and goes out as FE, then FF.
        raw += (char)(v & 0xFF);
        raw += (char)((uint16_t)v >> 8);
    }
    std::string wav = dir + "/short.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(file);
    // The vector counts samples and libsndfile wants frames, hence the half. The close that
    // follows completes the file before the program opens it.
    sf_writef_short(file, samples.data(), (sf_count_t)samples.size() / 2);
    sf_close(file);

    // clang-format off
    struct Case { std::string input, stdin_bytes, line; } cases[] = {
        {"raw=-", raw, "zelm: input raw=- ended: the pipe was closed, going on with silence\n"},
        {wav, "", "zelm: input " + wav + " ended: end of file, going on with silence\n"},
    };
    // clang-format on
    for (auto& c : cases) {
        RunResult r =
            run_program({"--headless", "--frames", "200", "--input", c.input}, "", ZELM_BINARY, c.stdin_bytes);
        EXPECT_EQ(r.exit_code, 0) << c.input << "\n" << r.err;
        // Both expected lines begin with this prefix, so a count of one shows that later reads do
        // not announce the end again.
        EXPECT_EQ(count_of(r.err, "zelm: input "), 1) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Thanks for watching!"), std::string::npos) << c.input;
    }
}

}  // namespace
