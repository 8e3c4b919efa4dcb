// Audio files through libsndfile: read at machine time when headless,
// played to the speakers in a window with the card recording what they get.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/sources.h"
#include "host/audio/audio_signal.h"
#include "support/run_zelm.h"
#include "support/sound_file.h"

namespace {

struct ToneFile {
    std::string name;
    int format;
    int rate_hz;
    int channels;
    bool lossy;
};

// Writes `seconds` of a 0.5 sine: 1000 Hz left (and in mono), 1500 Hz right.
bool write_tone_file(const std::string& path, const ToneFile& t, double seconds)
{
    SF_INFO info{};
    info.samplerate = t.rate_hz;
    info.channels = t.channels;
    info.format = t.format;
    if (!sf_format_check(&info)) return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    size_t frames = (size_t)(seconds * t.rate_hz);
    std::vector<float> samples(frames * t.channels);
    for (size_t i = 0; i < frames; i++)
        for (int c = 0; c < t.channels; c++)
            samples[i * t.channels + c] =
                (float)(0.5 * std::sin(2 * std::numbers::pi * (c == 0 ? 1000.0 : 1500.0) * i / t.rate_hz));
    sf_writef_float(file, samples.data(), (sf_count_t)frames);
    sf_close(file);
    return true;
}

size_t last_sound(const std::vector<float>& stereo)
{
    for (size_t i = stereo.size() / 2; i > 0; i--)
        if (stereo[(i - 1) * 2] != 0.0f) return i;
    return 0;
}

TEST(FileSource, HeadlessReadsTheFileAt44100AndThenSilence)
{
    const ToneFile files[] = {
        {"stereo-44100.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, false},
        {"mono-22050.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, false},
        {"stereo-48000.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, false},
        {"stereo-44100.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, true},
        {"stereo-44100.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, true},
    };
    std::string dir = make_temp_dir("audio-file");
    const double seconds = 1.0;
    for (auto& t : files) {
        SCOPED_TRACE(t.name);
        std::string path = dir + "/" + t.name;
        if (!write_tone_file(path, t, seconds)) {
            ADD_FAILURE() << "this libsndfile cannot write " << t.name;
            continue;
        }
        auto source = open_audio_source(path, AudioSourceSettings{true});
        EXPECT_FALSE(source->live());
        EXPECT_EQ(source->describe(), path + " (" + std::to_string(t.rate_hz) + " Hz, " + std::to_string(t.channels) +
                                          (t.channels == 1 ? " channel)" : " channels)"));
        testing::internal::CaptureStderr();
        std::vector<float> all;
        std::vector<float> block(1000 * 2);
        for (int i = 0; i < 60; i++) {  // 1.36 s of reads
            ASSERT_EQ(source->read(block.data(), 1000), 1000u);
            all.insert(all.end(), block.begin(), block.end());
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "zelm: input " + path + " ended: end of file, going on with silence\n");

        size_t length = last_sound(all);
        double expected = seconds * 44100;
        EXPECT_NEAR((double)length, expected, t.lossy ? 3000 : 3) << "frames of sound";
        EXPECT_EQ(last_sound(frames_of(all, length + 10, all.size() / 2)), 0u) << "silence after the end";
        std::vector<float> middle = frames_of(all, 4410, 39690);
        EXPECT_NEAR(rising_crossings_hz(middle, 0), 1000.0, 1.0);
        EXPECT_NEAR(rising_crossings_hz(middle, 1), t.channels == 1 ? 1000.0 : 1500.0, 1.5);
        EXPECT_NEAR(peak(middle, 0), 0.5f, t.lossy ? 0.05f : 0.002f);
    }
}

// In a window the file goes to the speakers (here SDL's disk driver, which
// writes what it is given to a file at the pace of a sound card) and the card
// reads what the speakers got, on its own clock: the same tones, without a
// gap or a step, and from what was played.
TEST(FileSource, PlayedTheCardRecordsWhatTheSpeakersGet)
{
    std::string dir = make_temp_dir("audio-play");
    std::string path = dir + "/tone.wav", speakers = dir + "/speakers.raw";
    ASSERT_TRUE(write_tone_file(path, {"", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, false}, 2.0));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", speakers.c_str(), 1);
    std::vector<float> heard;
    {
        auto source = open_audio_source(path, AudioSourceSettings{false});
        EXPECT_NE(source->describe().find(", played"), std::string::npos) << source->describe();
        source->start();
        heard = read_in_real_time(*source, std::chrono::milliseconds(800));
        // (A loaded machine may leave the ring dry for a moment: timing, not content.)
        EXPECT_EQ(source->feed_figures()->frames_lost, 0u);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::string bytes = read_file(speakers);
    std::vector<float> played(bytes.size() / sizeof(float));
    std::memcpy(played.data(), bytes.data(), played.size() * sizeof(float));
    ASSERT_GT(heard.size(), 20000u) << "the card got little of the playback";
    ASSERT_GE(played.size(), heard.size());
    // What the card read first is close to a stretch of what was played
    // (the resampler's filter, past its first few frames, changes little).
    const size_t from = 64, span = 64;
    double best = 1e9;
    for (size_t start = 0; (start + span) * 2 <= played.size(); start++) {
        double error = 0;
        for (size_t i = 0; i < span * 2; i++)
            error = std::max(error, (double)std::fabs(heard[from * 2 + i] - played[start * 2 + i]));
        best = std::min(best, error);
    }
    EXPECT_LT(best, 0.02) << "what the card read was never played";
    // The same tones, give or take the 0.2 % the card's clock may be steered by.
    EXPECT_NEAR(rising_crossings_hz(heard, 0), 1000.0, 1000.0 * 0.0025);
    EXPECT_NEAR(rising_crossings_hz(heard, 1), 1500.0, 1500.0 * 0.0025);
    // No gap and no step: a tone of amplitude 0.5 moves at most 2 pi f 0.5 / 44100 a frame.
    for (size_t i = from; i < heard.size() / 2; i++)
        ASSERT_LE(std::fabs(heard[i * 2 + 1] - heard[(i - 1) * 2 + 1]), 2 * M_PI * 1500 * 0.5 / 44100 * 1.02)
            << "a step at frame " << i;
}

// ffmpeg makes the files; `args` come between its tone inputs and the output.
bool ffmpeg_file(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y",
                                    "-f",           "lavfi",     "-i",    "sine=f=1000:r=48000:d=1,volume=4",
                                    "-f",           "lavfi",     "-i",    "sine=f=1500:r=48000:d=1,volume=4"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(path);
    return run_program(all, "", "/usr/bin/ffmpeg").exit_code == 0;
}

// What libsndfile does not read comes through FFmpeg's libraries as stereo
// at 44100 Hz: mono whole on both sides, more channels down-mixed, another
// rate resampled; the tone (0.5 of full scale) as it was.
TEST(FileSource, FfmpegReadsTheRestAsStereoAt44100)
{
    // clang-format off
    struct Case { const char* name; std::vector<std::string> args; const char* kind; double left_hz, right_hz; } cases[] = {
        {"mono.m4a", {"-map", "0", "-ar", "22050", "-c:a", "aac"}, "aac, 22050 Hz, 1 channel", 1000, 1000},
        {"stereo.webm", {"-filter_complex", "[0][1]amerge=inputs=2", "-c:a", "libopus"}, "opus, 48000 Hz, 2 channels", 1000, 1500},
        {"six.m4a", {"-filter_complex", "[0][1]amerge=inputs=2,pan=5.1|FL=c0|FR=c1", "-c:a", "alac"}, "alac, 48000 Hz, 6 channels", 1000, 1500},
    };
    // clang-format on
    std::string dir = make_temp_dir("audio-ffmpeg");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        ASSERT_TRUE(ffmpeg_file(path, c.args));
        auto source = open_audio_source(path, AudioSourceSettings{true});
        EXPECT_EQ(source->describe(), path + " (" + c.kind + ")");
        testing::internal::CaptureStderr();
        std::vector<float> all(44100 * 3 / 2 * 2);
        ASSERT_EQ(source->read(all.data(), all.size() / 2), all.size() / 2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "zelm: input " + path + " ended: end of file, going on with silence\n");
        EXPECT_TRUE(source->finished());
        EXPECT_NEAR((double)last_sound(all), 44100, 44100 * 0.03) << "frames of sound";
        std::vector<float> middle = frames_of(all, 4410, 39690);
        EXPECT_NEAR(rising_crossings_hz(middle, 0), c.left_hz, c.left_hz * 0.001);
        EXPECT_NEAR(rising_crossings_hz(middle, 1), c.right_hz, c.right_hz * 0.001);
        EXPECT_NEAR(peak(middle, 0), 0.5f, 0.03f);
        EXPECT_NEAR(peak(middle, 1), 0.5f, 0.03f);
    }
}

// Several files are one sound: each begins with the frame after the last
// one's end, whoever reads it, and says so as it begins.
TEST(FileSource, SeveralFilesFollowOneAnotherWithoutAGap)
{
    std::string dir = make_temp_dir("audio-chain");
    // One sweep cut in three: any gap, overlap or lost frame at a join shows.
    std::vector<float> whole;
    for (int i = 0; i < 44100; i++) {
        double t = (double)i / 44100;
        whole.push_back((float)(0.5 * std::sin(2 * std::numbers::pi * (200 + 400 * t) * t)));
        whole.push_back((float)(0.25 * std::sin(2 * std::numbers::pi * 700 * t)));
    }
    auto part = [&](size_t from, size_t to) { return frames_of(whole, from, to); };
    std::vector<std::string> files = {dir + "/1.wav", dir + "/2.flac", dir + "/3.m4a"};
    ASSERT_TRUE(write_sound_file(files[0], part(0, 10000), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(write_sound_file(files[1], part(10000, 25000), SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    ASSERT_TRUE(write_sound_file(dir + "/3.wav", part(25000, 44100), SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_EQ(
        run_program({"-v", "error", "-i", dir + "/3.wav", "-c:a", "alac", files[2]}, "", "/usr/bin/ffmpeg").exit_code,
        0);
    auto source = open_audio_sources(files, AudioSourceSettings{true});
    testing::internal::CaptureStderr();
    std::vector<float> got;
    std::vector<float> block(999 * 2);
    while (got.size() < whole.size() + 2000) {
        ASSERT_EQ(source->read(block.data(), 999), 999u);
        got.insert(got.end(), block.begin(), block.end());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "zelm: playing 1 of 3: " + files[0] + "\nzelm: playing 2 of 3: " + files[1] + "\nzelm: playing 3 of 3: " +
                  files[2] + "\nzelm: input " + files[2] + " ended: end of file, going on with silence\n");
    EXPECT_TRUE(source->finished());
    size_t worst = 0;
    float worst_error = 0;
    for (size_t i = 0; i < whole.size(); i++)
        if (std::fabs(got[i] - whole[i]) > worst_error) worst_error = std::fabs(got[i] - whole[i]), worst = i / 2;
    EXPECT_LE(worst_error, 1.0f / 32768) << "at frame " << worst;
    EXPECT_EQ(last_sound(got), 44100u);
}

}  // namespace
