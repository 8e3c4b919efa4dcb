// The synthetic and raw sources, the one sample conversion, the resampler,
// and what a malformed --input gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/convert.h"
#include "host/audio/resampler.h"
#include "host/audio/sources.h"
#include "host/audio/audio_signal.h"
#include "support/run_zelm.h"

namespace {

// Opens sources from --input strings or on a pipe and checks the exact frames they deliver, then
// the messages for inputs that end or cannot be opened. read_frames fills its buffer with 99
// beforehand, so samples a source leaves unwritten stand out from real ones, and it hands back the
// full buffer while the source's own count goes to got. Raw sources block until a request is
// complete, so a test on a Pipe must either write enough frames or close the writing end before it
// reads. Some tests replace standard error, descriptor 0 or PULSE_SERVER, which the whole process
// shares.
std::vector<float> read_frames(AudioSource& source, size_t frames, size_t* got = nullptr)
{
    std::vector<float> v(frames * 2, 99.0f);
    size_t n = source.read(v.data(), frames);
    if (got) *got = n;
    return v;
}

// The true asks for a headless source. A refused input comes back as a thrown AudioSourceError,
// not as a null pointer.
std::unique_ptr<AudioSource> open_headless(const std::string& input)
{
    return open_audio_source(input, AudioSourceSettings{true});
}

// Counts matches, not lines: a line holding part twice adds two. Given a newline as part, it
// counts the finished lines.
int count_lines_with(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(ToneSource, HasItsFrequencyAndAmplitudeInBothChannels)
{
    // clang-format off
    struct Case { std::string input; double hz; float amplitude; } cases[] = {
        {"tone=440", 440, 0.5f}, {"tone=1000:0.25", 1000, 0.25f}, {"tone=62.5:1", 62.5, 1.0f}, {"tone=9000:0.8", 9000, 0.8f},
    };
    // clang-format on
    for (auto& c : cases) {
        auto source = open_headless(c.input);
        EXPECT_FALSE(source->live());
        size_t got = 0;
        // One second of sound, so even 62.5 Hz gives some sixty crossings to average over.
        std::vector<float> v = read_frames(*source, 44100, &got);
        EXPECT_EQ(got, 44100u);
        EXPECT_NEAR(rising_crossings_hz(v, 0), c.hz, c.hz * 0.001) << c.input;
        // Samples need not land on the crest. At 9000 Hz they visit 49 phases about 7.35 degrees
        // apart, so one falls within 3.7 degrees of it, where the sine is still 0.998 of its peak
        // and inside the 1 percent allowed.
        EXPECT_NEAR(peak(v, 0), c.amplitude, c.amplitude * 0.01) << c.input;
        bool same = true;
        for (size_t i = 0; i < v.size(); i += 2) same = same && v[i] == v[i + 1];
        EXPECT_TRUE(same) << c.input;
    }
}

TEST(ToneSource, GoesOnWhereTheLastReadStopped)
{
    auto whole = open_headless("tone=440");
    auto pieces = open_headless("tone=440");
    std::vector<float> a = read_frames(*whole, 3000), b;
    // 1 + 999 + 2000 makes the same 3000 frames. The comparison is exact, so a phase that
    // restarted or drifted at a read boundary would show.
    for (size_t n : {1, 999, 2000}) {
        std::vector<float> part = read_frames(*pieces, n);
        b.insert(b.end(), part.begin(), part.end());
    }
    EXPECT_EQ(a, b);
}

TEST(NoiseSource, IsDeterministicBoundedAndStereo)
{
    // Two separately opened sources match only if the noise starts from the same state each time.
    auto one = open_headless("noise"), two = open_headless("noise");
    std::vector<float> a = read_frames(*one, 20000), b = read_frames(*two, 20000);
    EXPECT_EQ(a, b);
    double sum = 0;
    bool channels_differ = false;
    for (size_t i = 0; i < a.size(); i += 2) {
        sum += a[i] + a[i + 1];
        channels_differ = channels_differ || a[i] != a[i + 1];
    }
    EXPECT_LE(peak(a, 0), 0.5f);
    // The lower bound shows that the noise really uses its range; near silence would pass the
    // upper bound alone.
    EXPECT_GT(peak(a, 0), 0.49f);
    // a.size() counts both channels, 40000 samples, which matches the sum of left and right.
    EXPECT_NEAR(sum / a.size(), 0.0, 0.01);
    EXPECT_TRUE(channels_differ);
}

TEST(SilenceSource, IsZerosForEveryRead)
{
    auto source = open_headless("silence");
    size_t got = 0;
    std::vector<float> v = read_frames(*source, 1000, &got);
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(v, std::vector<float>(2000, 0.0f));
}

TEST(Convert, S16leAndChannelCounts)
{
    const unsigned char s16[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x40, 0xFF, 0xFF, 0x01, 0x00};
    float out[6];
    to_stereo(s16, SampleType::s16le, 2, 3, out);
    // Samples are low byte first and divided by 32768: 00 80 is -32768 and gives exactly -1, while
    // FF 7F is 32767 and stops one step short of 1.
    EXPECT_EQ(std::vector<float>(out, out + 6),
              (std::vector<float>{-1.0f, 32767 / 32768.0f, 0.0f, 0.5f, -1 / 32768.0f, 1 / 32768.0f}));
    to_stereo(s16, SampleType::s16le, 1, 2, out);  // mono to both sides
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{-1.0f, -1.0f, 32767 / 32768.0f, 32767 / 32768.0f}));
    const float three[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    to_stereo(three, SampleType::f32, 3, 2, out);  // the first two of three
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.1f, 0.2f, 0.4f, 0.5f}));
}

// A ramp through the resampler: 22050 Hz doubles with midpoints between.
TEST(Resampler, InterpolatesBetweenInputFrames)
{
    size_t next = 0;
    auto ramp = [&](size_t limit) {
        // limit is copied because the outer call has returned by the time the resampler pulls.
        // next is shared by reference and keeps the position between pulls; at the limit k becomes
        // 0, which tells the resampler that the input is over.
        return [&, limit](float* stereo, size_t n) {
            size_t k = std::min(n, limit - next);
            for (size_t i = 0; i < k; i++) stereo[i * 2] = stereo[i * 2 + 1] = (float)(next + i);
            next += k;
            return k;
        };
    };
    Resampler up(22050, 44100, ramp(100));
    std::vector<float> out(400 * 2);
    size_t made = up.pull(out.data(), 400);
    EXPECT_EQ(made, 198u);  // 0, 0.5 ... 98.5: the last input frame has nothing to lead to
    for (size_t i = 0; i < made; i++) ASSERT_FLOAT_EQ(out[i * 2], i / 2.0f) << i;

    // Both ramps share next. Without the reset the second would go on from where the first stopped
    // and have fewer than 300 frames to give.
    next = 0;
    Resampler same(44100, 44100, ramp(300));
    EXPECT_EQ(same.pull(out.data(), 250), 250u);
    // At equal rates nothing is lost at the end: 250 + 50 accounts for all 300 frames, and the
    // last of them, 299, lands at index 49 of this second pull.
    EXPECT_EQ(same.pull(out.data(), 250), 50u);
    EXPECT_EQ(out[49 * 2], 299.0f);
}

// A writer on the other end of a pipe.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe()
    {
        int fds[2];
        if (pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    // Only the writing end is closed here. The tests give read_end to a source, or close it
    // themselves after dup2.
    ~Pipe() { close_writer(); }
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. An error
    // ends it quietly, and the reader's checks then show the lack.
    void write_all(const std::vector<unsigned char>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(write_end, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += (size_t)n;
        }
    }
    void close_writer()
    {
        if (write_end >= 0) close(write_end);
        // The -1 lets a test close early and the destructor run later without closing the same
        // number twice, when it might already belong to another open file.
        write_end = -1;
    }
};

// Takes interleaved samples, so two values make one stereo frame of four bytes, low byte first.
std::vector<unsigned char> s16le_frames(const std::vector<int16_t>& samples)
{
    std::vector<unsigned char> bytes;
    for (int16_t s : samples) {
        bytes.push_back((unsigned char)(s & 0xFF));
        bytes.push_back((unsigned char)((uint16_t)s >> 8));
    }
    return bytes;
}

TEST(RawSource, ConvertsS16leAndDropsAShortFinalFrame)
{
    Pipe pipe;
    auto source = make_raw_source_on(pipe.read_end, "raw=test");
    std::vector<unsigned char> bytes = s16le_frames({16384, -16384, -32768, 32767});
    bytes.push_back(0x12);  // two bytes of a third frame that never completes
    bytes.push_back(0x34);
    pipe.write_all(bytes);
    // The read below asks for four frames and only two are whole. With the writer still open it
    // would wait forever.
    pipe.close_writer();
    testing::internal::CaptureStderr();
    size_t got = 0;
    std::vector<float> v = read_frames(*source, 4, &got);
    std::vector<float> again = read_frames(*source, 4);
    std::string err = testing::internal::GetCapturedStderr();
    // Four, not two: once the input has ended, the source fills the request with zeros and counts
    // them as delivered.
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(v, (std::vector<float>{0.5f, -0.5f, -1.0f, 32767 / 32768.0f, 0, 0, 0, 0}));
    EXPECT_EQ(again, std::vector<float>(8, 0.0f));
    // The second read also came after the end, so this exact match shows that the line is printed
    // once.
    EXPECT_EQ(err, "zelm: input raw=test ended: the pipe was closed, going on with silence\n");
}

// The card's read waits for all it asked for, however the pipe delivers it.
TEST(RawSource, AReadWaitsForTheWholeRequest)
{
    Pipe pipe;
    auto source = make_raw_source_on(pipe.read_end, "raw=test");
    std::vector<int16_t> samples;
    // The largest value is 1999 * 16 = 31984, which still fits in 16 bits.
    for (int i = 0; i < 2000; i++) samples.push_back((int16_t)(i * 16));
    std::vector<unsigned char> bytes = s16le_frames(samples);
    std::thread writer([&] {
        // 333 is 83 frames and one byte, so pieces break off inside frames and even inside
        // samples. The source has to carry the odd bytes over to its next read.
        for (size_t at = 0; at < bytes.size(); at += 333) {
            pipe.write_all(
                std::vector<unsigned char>(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 333)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<float> v = read_frames(*source, 1000);
    // Joined before the checks, because a failing ASSERT returns at once and destroying a thread
    // that is still joinable ends the process.
    writer.join();
    for (size_t i = 0; i < 2000; i++) ASSERT_EQ(v[i], (float)(i * 16) / 32768.0f) << i;
}

TEST(RawSource, StandardInputClosingLeavesSilenceAndOneLine)
{
    Pipe pipe;
    // The source will read descriptor 0 itself, so the real standard input is kept aside and the
    // pipe put in its place until the end of the test.
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    dup2(pipe.read_end, 0);
    close(pipe.read_end);
    {
        // The inner block destroys the source before descriptor 0 is put back, so it never sees
        // the restored input.
        auto source = open_headless("raw=-");
        EXPECT_EQ(source->describe(), "raw=-");
        pipe.write_all(s16le_frames({1000, 2000, 3000, 4000}));
        pipe.close_writer();
        testing::internal::CaptureStderr();
        std::vector<float> v = read_frames(*source, 3);
        // Five more reads past the end must neither block nor add a second line.
        for (int i = 0; i < 5; i++) read_frames(*source, 100);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v, (std::vector<float>{1000 / 32768.0f, 2000 / 32768.0f, 3000 / 32768.0f, 4000 / 32768.0f, 0, 0}));
        EXPECT_EQ(err, "zelm: input raw=- ended: the pipe was closed, going on with silence\n");
    }
    dup2(saved, 0);
    close(saved);
}

TEST(RawSource, ReadsAFileToItsEnd)
{
    std::string dir = make_temp_dir("audio-raw");
    std::string path = dir + "/take.raw";
    std::vector<unsigned char> bytes = s16le_frames({-32768, 0, 32767, -1});
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the buffered bytes, so the source finds the whole file.
    std::fclose(f);
    auto source = open_headless("raw=" + path);
    testing::internal::CaptureStderr();
    std::vector<float> v = read_frames(*source, 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(v, (std::vector<float>{-1.0f, 0.0f, 32767 / 32768.0f, -1 / 32768.0f, 0, 0}));
    EXPECT_EQ(err, "zelm: input raw=" + path + " ended: end of file, going on with silence\n");
}

TEST(OpenAudioSource, MalformedOrMissingInputsSayWhat)
{
    std::string dir = make_temp_dir("audio-bad");
    std::string text = dir + "/notes.txt";
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_TRUE(f);
    // This file exists and opens, so its case must fail on the content and not on the path. It
    // also sits in the folder that is expected to hold no sound files.
    std::fputs("not a sound at all, just words\n", f);
    std::fclose(f);
    // clang-format off
    struct Case { std::string input, says; } cases[] = {
        {"", "--input needs a source"},
        {"tone", "needs a frequency"},
        {"tone=", "frequency above 0"},
        {"tone=abc", "frequency above 0"},
        {"tone=0", "frequency above 0"},
        {"tone=-440", "frequency above 0"},
        {"tone=22051", "up to 22050 Hz"},
        {"tone=nan", "frequency above 0"},
        {"tone= 440", "frequency above 0"},
        {"tone=440:", "amplitude"},
        {"tone=440:1.5", "amplitude"},
        {"tone=440:-0.1", "amplitude"},
        {"tone=440:half", "amplitude"},
        {"device=", "needs a name"},
        {"raw=", "needs a file"},
        {"raw=" + dir + "/none.raw", "cannot open raw input " + dir + "/none.raw: No such file or directory"},
        {"raw=" + dir, "it is a folder"},
        {dir + "/none.wav", "cannot open input " + dir + "/none.wav: no such file"},
        {dir, "the folder holds no sound files"},
        {text, "cannot read input " + text + ": "},
    };
    // clang-format on
    for (auto& c : cases) {
        try {
            open_headless(c.input);
            // ADD_FAILURE records the miss without leaving the test, so the remaining cases still
            // run.
            ADD_FAILURE() << "'" << c.input << "' was taken";
        } catch (const AudioSourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.input << ": " << e.what();
        }
    }
}

// Without a sound server, the named capture sources fail clearly, and no
// --input at all goes on with silence.
TEST(OpenAudioSource, NoSoundServer)
{
    std::string dir = make_temp_dir("audio-noserver");
    // The socket path is never created, so connecting fails even on a machine with a running sound
    // server. The 1 overwrites a value already set.
    setenv("PULSE_SERVER", ("unix:" + dir + "/none").c_str(), 1);
    for (const char* input : {"monitor", "default", "device=x.monitor"}) {
        try {
            open_headless(input);
            ADD_FAILURE() << input << " opened";
        } catch (const AudioSourceError& e) {
            EXPECT_NE(std::string(e.what()).find("no sound server"), std::string::npos) << input << ": " << e.what();
        }
    }
    // Headless, silence would render without end: no input is an error.
    try {
        // nullopt means that no --input was given, unlike the empty string, which is refused as
        // malformed.
        open_audio_source(std::nullopt, AudioSourceSettings{true});
        ADD_FAILURE() << "a headless run without a sound server went on";
    } catch (const AudioSourceError& e) {
        EXPECT_NE(std::string(e.what()).find("no sound server"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--input FILE, tone=HZ, noise or silence"), std::string::npos) << e.what();
    }
    // In a window there is a picture to watch all the same.
    testing::internal::CaptureStderr();
    // The same failed connection, but with headless false it turns into a silent source and one
    // line on standard error.
    auto source = open_audio_source(std::nullopt, AudioSourceSettings{false});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(source->live());
    EXPECT_EQ(read_frames(*source, 10), std::vector<float>(20, 0.0f));
    EXPECT_EQ(count_lines_with(err, "\n"), 1) << err;
    // The reason inside the parentheses is left open; only the text around it is fixed.
    EXPECT_NE(err.find("zelm: input monitor failed: no sound server ("), std::string::npos) << err;
    EXPECT_NE(err.find(", going on with silence\n"), std::string::npos) << err;

    testing::internal::CaptureStderr();
    // The listing goes to a scratch file to keep it out of the test output; the error is expected
    // on standard error.
    std::FILE* out = std::tmpfile();
    int code = list_inputs(out);
    std::fclose(out);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_NE(err.find("zelm: cannot list the inputs: no sound server"), std::string::npos) << err;
    // Later tests in this process would otherwise inherit the dead address.
    unsetenv("PULSE_SERVER");
}

}  // namespace
