// The recorder's parts: which frames a refresh gives, the picture scaled into
// the frame, the sound placed by machine time, and the file as a player reads it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "host/record/encoder_thread.h"
#include "host/record/media_file.h"
#include "host/record/picture_scaler.h"
#include "host/headless/screen_snapshot.h"
#include "host/record/refresh_sampler.h"
#include "host/record/sound_track.h"
#include "platform/vga.h"
#include "support/decoded_media.h"
#include "support/run_zelm.h"

namespace {

// Every frame time shows the latest refresh at or before it: each frame once,
// in order, from the one refresh whose span holds its time.
TEST(RefreshSampler, EachFrameShowsTheLatestRefreshAtOrBeforeItsTime)
{
    for (unsigned fps : {0u, 24u, 30u, 60u, 70u, 71u, 120u, 240u}) {
        SCOPED_TRACE(fps);
        RefreshSampler sampler(fps);
        int64_t next = 0;
        for (uint64_t i = 0; i < 20000; i++) {
            RefreshSampler::Span span = sampler.frames_for(i);
            ASSERT_EQ(span.first, next) << "refresh " << i;
            next += span.count;
            for (unsigned k = 0; k < span.count; k++) {
                // frame time = (first + k) * tick_num / tick_den seconds
                __int128 frame = (__int128)(span.first + k) * sampler.tick_num() * 1000000;
                __int128 refresh = (__int128)i * VgaDevice::frame_us * sampler.tick_den();
                EXPECT_GE(frame, refresh);
                EXPECT_LT(frame, refresh + (__int128)VgaDevice::frame_us * sampler.tick_den());
            }
        }
        double seconds = 20000.0 * VgaDevice::frame_us / 1e6;
        double rate = fps ? fps : 1e6 / VgaDevice::frame_us;
        EXPECT_NEAR((double)next, seconds * rate, 1.0);
        EXPECT_EQ(sampler.frame_start_us(next),
                  (uint64_t)std::llround((double)next * sampler.tick_num() * 1e6 / sampler.tick_den()));
    }
}

struct Frame {
    int width, height;
    std::vector<uint8_t> y, u, v;
    Frame(int w, int h) : width(w), height(h), y((size_t)w * h), u((size_t)w * h / 4), v((size_t)w * h / 4) {}
    void convert(PictureScaler& scaler, const ScreenSnapshot& shot)
    {
        uint8_t* planes[3] = {y.data(), u.data(), v.data()};
        int strides[3] = {width, width / 2, width / 2};
        scaler.convert(shot.view(), planes, strides);
    }
};

ScreenSnapshot test_screen()
{
    ScreenSnapshot shot;
    for (int i = 0; i < 64000; i++) shot.pixels[i] = (uint8_t)((i % 320) / 7 + (i / 320) / 5 * 3);
    for (int i = 0; i < 256; i++) {
        shot.dac[i * 3] = (uint8_t)(i % 64);
        shot.dac[i * 3 + 1] = (uint8_t)((i * 5) % 64);
        shot.dac[i * 3 + 2] = (uint8_t)((i * 11) % 64);
    }
    shot.dac[0] = shot.dac[1] = shot.dac[2] = 63;        // colour 0 white
    shot.dac[3] = 63, shot.dac[4] = 0, shot.dac[5] = 0;  // colour 1 red
    shot.overscan = 1;
    return shot;
}

// Nearest neighbour by whole pixels: at 1600x1200 each pixel is a 5 by 6 block
// of one luma, and white and red come out as BT.709 limited range says.
TEST(PictureScaler, EachPixelBecomesAFiveBySixBlockInBt709)
{
    ScreenSnapshot shot = test_screen();
    shot.pixels[0] = 0;
    shot.pixels[1] = 1;
    PictureScaler scaler(1600, 1200);
    EXPECT_EQ(scaler.picture().w, 1600);
    EXPECT_EQ(scaler.picture().h, 1200);
    Frame f(1600, 1200);
    f.convert(scaler, shot);
    for (int sy = 0; sy < 200; sy += 7)
        for (int sx = 0; sx < 320; sx += 3) {
            uint8_t first = f.y[(size_t)sy * 6 * 1600 + sx * 5];
            for (int dy = 0; dy < 6; dy++)
                for (int dx = 0; dx < 5; dx++)
                    ASSERT_EQ(f.y[(size_t)(sy * 6 + dy) * 1600 + sx * 5 + dx], first) << sx << "," << sy;
        }
    EXPECT_EQ(f.y[0], 235);  // white
    EXPECT_EQ(f.u[0], 128);
    EXPECT_EQ(f.v[0], 128);
    EXPECT_EQ(f.y[5], 63);   // red: 16 + 219 * 0.2126
    EXPECT_EQ(f.u[3], 102);  // the chroma of red alone
    EXPECT_EQ(f.v[3], 240);
}

// Another shape is letterboxed in the overscan colour; a screen switched off is black.
TEST(PictureScaler, AnotherShapeIsLetterboxedAndAScreenOffIsBlack)
{
    ScreenSnapshot shot = test_screen();
    PictureScaler wide(1920, 1080);
    EXPECT_EQ(wide.picture().x, 240);
    EXPECT_EQ(wide.picture().w, 1440);
    EXPECT_EQ(wide.picture().h, 1080);
    Frame f(1920, 1080);
    f.convert(wide, shot);
    for (int y : {0, 539, 1079})
        for (int x : {0, 239, 1680, 1919}) {
            EXPECT_EQ(f.y[(size_t)y * 1920 + x], 63) << x << "," << y;  // the overscan colour, red
            EXPECT_EQ(f.v[(size_t)(y / 2) * 960 + x / 2], 240);
        }
    PictureScaler tall(320, 480);
    EXPECT_EQ(tall.picture().y, 120);
    EXPECT_EQ(tall.picture().h, 240);
    Frame t(320, 480);
    t.convert(tall, shot);
    for (int y : {0, 119, 360, 479}) EXPECT_EQ(t.y[(size_t)y * 320 + 7], 63) << y;
    PictureScaler plain(320, 240);
    Frame p(320, 240);
    p.convert(plain, shot);
    for (int y = 120; y < 360; y++)
        ASSERT_EQ(0, std::memcmp(&t.y[(size_t)y * 320], &p.y[(size_t)(y - 120) * 320], 320)) << y;

    shot.enabled = false;
    f.convert(wide, shot);
    for (size_t i = 0; i < f.y.size(); i += 997) ASSERT_EQ(f.y[i], 16);
    for (size_t i = 0; i < f.u.size(); i += 997) ASSERT_EQ(f.u[i], 128);
}

// Line-in frames whose value is their number, so the track shows where each went.
std::vector<float> numbered(size_t from, size_t count)
{
    std::vector<float> v;
    for (size_t i = 0; i < count; i++) v.insert(v.end(), {(float)(from + i + 1), (float)(from + i + 1)});
    return v;
}

struct Placed {
    std::vector<float> track;
    void take(SoundTrack& t)
    {
        auto more = t.take();
        track.insert(track.end(), more.begin(), more.end());
    }
    // The track sample where line-in frame n (from 0) went, or -1.
    long where(size_t n) const
    {
        for (size_t i = 0; i < track.size(); i += 2)
            if (track[i] == (float)(n + 1)) return (long)(i / 2);
        return -1;
    }
};

// Each frame sits where the card took it: silence before the capture and in a
// pause, the overlap of a read that finds the track ahead dropped, and the
// end padded or cut to the video's.
TEST(SoundTrack, EachFrameSitsAtTheMachineTimeTheCardTookIt)
{
    const uint64_t origin = 1000000;
    SoundTrack track(make_received_samples());
    Placed placed;
    track.start(origin);
    size_t taken = 0;
    // The capture starts four seconds in; the card reads every 2 ms.
    for (uint64_t t = origin + 4000000 + 2000; t <= origin + 6000000; t += 2000) {
        size_t n = (size_t)((t - origin) * 441 / 10000) - (size_t)((t - 2000 - origin) * 441 / 10000);
        auto frames = numbered(taken, n);
        track.received(t, frames.data(), n);
        taken += n;
    }
    placed.take(track);
    EXPECT_EQ(placed.where(0), 4 * 44100);
    EXPECT_EQ(placed.where(taken - 1), 4 * 44100 + (long)taken - 1);
    for (size_t i = 0; i < 4 * 44100 * 2; i += 101) ASSERT_EQ(placed.track[i], 0.0f);

    // The card stops for half a second: the refreshes meanwhile make silence.
    for (uint64_t t = origin + 6014000; t < origin + 6500000; t += 14267) track.idle_until(t);
    auto frames = numbered(taken, 88);
    track.received(origin + 6502000, frames.data(), 88);
    placed.take(track);
    EXPECT_NEAR((double)placed.where(taken), 6.5 * 44100, 1.0);
    taken += 88;

    // A read that finds the track 30 ms ahead of it: the overlap is dropped.
    long end = (long)track.length();
    frames = numbered(taken, 2000);
    track.received(origin + 6502000, frames.data(), 2000);
    placed.take(track);
    EXPECT_EQ(placed.where(taken), -1);
    EXPECT_EQ((long)track.length(), end + 2000 - (end - (long)std::llround((6.502 - 2000 / 44100.0) * 44100)));

    track.end_at(origin + 8000000);
    placed.take(track);
    EXPECT_EQ(placed.track.size(), (size_t)8 * 44100 * 2);
    frames = numbered(0, 100);
    track.received(origin + 8000000, frames.data(), 100);
    track.end_at(origin + 8000000);
    EXPECT_EQ(track.take().size(), 0u) << "what goes past the end is cut";
}

// A recording for hours: a card that takes a little less than its rate
// (blocks waiting for their interrupt, transfers restarted) would leave the
// sound ever further before the picture. The track asks for a stretch each
// time it is 2 ms off, each spread too thin to hear; a card on time asks for none.
TEST(SoundTrack, ItIsHeldToTheClockByStretchesWhenTheCardTakesLess)
{
    struct Case {
        const char* what;
        double short_ppm;  // of the card's frames
        uint64_t halt_at_us, halt_us;
    } cases[] = {
        {"on time", 0, 0, 0},
        {"317 ppm short", 317, 0, 0},
        {"a 30 ms wait at 10 s", 0, 10000000, 30000},
    };
    for (const Case& c : cases) {
        SoundTrack held(make_received_samples());
        held.start(0);
        int64_t stretched = 0, worst = 0, placed = 0;
        double card = 0;  // frames the card has taken
        uint64_t halted = 0;
        std::vector<float> frames(2 * 100, 0.25f);
        for (uint64_t t = 2000; t <= 120000000; t += 2000) {
            if (c.halt_us && t > c.halt_at_us && halted < c.halt_us) {
                halted += 2000;
                continue;
            }
            double due = card + 88.2 * (1 - c.short_ppm * 1e-6);
            size_t n = (size_t)due - (size_t)card;
            card = due;
            held.received(t, frames.data(), n);
            SoundStretch s = held.take_stretch();
            if (s.over) {
                EXPECT_GE(s.over, 500 * std::abs(s.samples)) << c.what;
                stretched += s.samples;
            }
            placed += (int64_t)held.take().size() / 2;
            worst = std::max(worst, std::abs((int64_t)(t * 441 / 10000) - (int64_t)held.length()));
        }
        int64_t shortfall = (int64_t)(120 * 44100) - (int64_t)card;
        EXPECT_EQ(placed, (int64_t)card) << c.what << ": every frame taken is placed, none dropped";
        EXPECT_LE(worst, 88 + 89) << c.what << ": within 2 ms and a read of the clock";
        if (c.short_ppm == 0 && c.halt_us == 0) {
            EXPECT_EQ(stretched, 0) << c.what;
        } else {
            EXPECT_GT(shortfall, 1000) << c.what;
            EXPECT_NEAR((double)stretched, (double)shortfall, 88 + 89) << c.what;
        }
    }
}

std::string write_sound_file(const std::string& path, int rate, int channels, double seconds)
{
    std::vector<float> samples((size_t)(seconds * rate) * (size_t)channels);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] =
            (float)(0.5 * std::sin((double)(i / (size_t)channels) * 0.01 * (double)(1 + i % (size_t)channels)));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(f, samples.data(), (sf_count_t)(samples.size() / (size_t)channels));
    sf_close(f);
    return path;
}

// A file input gives the track its own samples: as many as the card has
// heard of it, at the file's rate and channels.
TEST(SoundTrack, AFileGivesItsOwnSamplesAtItsOwnRate)
{
    std::string dir = make_temp_dir("record-track");
    std::string path = write_sound_file(dir + "/mono48k.wav", 48000, 1, 1.0);
    SoundTrack track(make_file_samples(FilesInStep{{path}, 1.0, true}));
    EXPECT_EQ(track.rate(), 48000);
    EXPECT_EQ(track.channels(), 1);
    track.start(0);
    std::vector<float> ignored(2 * 441);
    for (int k = 1; k <= 50; k++) track.received((uint64_t)k * 10000, ignored.data(), 441);
    std::vector<float> got = track.take();
    ASSERT_EQ(got.size(), (size_t)24000);  // half a second at 48 kHz
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> expected(24000);
    sf_readf_float(f, expected.data(), 24000);
    sf_close(f);
    EXPECT_EQ(got, expected);
    EXPECT_NEAR(track.samples().position_s(), 0.5, 1e-9);
    EXPECT_NEAR(track.samples().length_s(), 1.0, 1e-9);
}


// What a player reads back: every container's streams, pictures in their
// colours at their times, and the sound (FLAC exactly).
TEST(MediaFile, EachContainerPlaysBackItsPicturesAndSound)
{
    std::string dir = make_temp_dir("record-file");
    struct Case {
        const char* name;
        int rate;
        int written_rate;
    } cases[] = {{"a.mp4", 44100, 44100}, {"a.mkv", 32000, 32000}, {"a.webm", 44100, 48000}, {"A.MKV", 22050, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        std::vector<float> sound((size_t)c.rate * 2);  // one second of stereo
        for (size_t i = 0; i < sound.size(); i++)
            sound[i] = (float)(std::lround(30000 * std::sin((double)i * 0.003)) / 32768.0);
        {
            auto file = open_media_file(path, VideoFormat{320, 240, 1, 50, 100}, AudioFormat{c.rate, 2});
            EncoderThread encoder(std::move(file), 320, 240, 2, true);
            ScreenSnapshot shot = test_screen();
            for (int k = 0; k < 50; k++) {
                std::fill(shot.pixels.begin(), shot.pixels.end(), (uint8_t)(k % 2));  // white, red, white...
                encoder.add_picture(shot.view(), k, 1);
                encoder.add_sound(std::vector<float>(sound.begin() + (ptrdiff_t)(k * c.rate / 50 * 2),
                                                     sound.begin() + (ptrdiff_t)((k + 1) * c.rate / 50 * 2)));
            }
            encoder.finish();
            ASSERT_FALSE(encoder.failed()) << encoder.error();
        }
        std::vector<std::pair<double, int>> pictures;
        DecodedSound back;
        std::string error;
        ASSERT_TRUE(decode_media(
            path,
            [&](const DecodedPicture& p) {
                pictures.push_back({p.time_s, p.planes[0][p.strides[0] * 120 + 160]});
            },
            back, error))
            << error;
        ASSERT_EQ(pictures.size(), 50u);
        for (int k = 0; k < 50; k++) {
            EXPECT_NEAR(pictures[k].first, k / 50.0, 1e-3);
            EXPECT_NEAR(pictures[k].second, k % 2 ? 63 : 235, 3) << "picture " << k;
        }
        EXPECT_EQ(back.rate, c.written_rate);
        EXPECT_EQ(back.channels, 2);
        EXPECT_NEAR(back.start_s, 0.0, 0.008);  // Opus's decoder skips its own priming
        EXPECT_NEAR((double)back.frames() / back.rate, 1.0, 0.03);
        if (std::string(c.name).find("kv") != std::string::npos ||
            std::string(c.name).find("KV") != std::string::npos) {
            ASSERT_GE(back.samples.size(), sound.size());
            for (size_t i = 0; i < sound.size(); i += 37) ASSERT_NEAR(back.samples[i], sound[i], 1e-6) << i;
        }
    }
}

// A stretch asked of a recording in real time: the sound comes out as many samples
// longer or shorter, and stays a smooth wave through it (no seam where it starts).
TEST(MediaFile, AStretchedSoundIsAsMuchLongerOrShorterWithoutASeam)
{
    std::string dir = make_temp_dir("record-stretch");
    for (int64_t delta : {88, -88}) {
        SCOPED_TRACE(delta);
        std::string path = dir + "/s" + std::to_string(delta) + ".mkv";
        const double hz = 440, step = 2 * M_PI * hz / 44100;
        {
            auto file = open_media_file(path, VideoFormat{320, 240, 1, 50, 100}, AudioFormat{44100, 2});
            EncoderThread encoder(std::move(file), 320, 240, 2, true);
            ScreenSnapshot shot = test_screen();
            for (int k = 0; k < 100; k++) {
                encoder.add_picture(shot.view(), k, 1);
                std::vector<float> sound(882 * 2);
                for (size_t i = 0; i < 882; i++)
                    sound[2 * i] = sound[2 * i + 1] = (float)(0.5 * std::sin(step * (double)(k * 882 + (int)i)));
                encoder.add_sound(std::move(sound), k == 25 ? SoundStretch{delta, 500 * 88} : SoundStretch{});
            }
            encoder.finish();
            ASSERT_FALSE(encoder.failed()) << encoder.error();
        }
        DecodedSound back;
        std::string error;
        ASSERT_TRUE(decode_media(
            path, [](const DecodedPicture&) {}, back, error))
            << error;
        EXPECT_NEAR((double)back.frames(), 2 * 44100.0 + (double)delta, 4.0);
        double largest = 0;
        for (size_t i = 1; i < back.frames(); i++)
            largest = std::max(largest, (double)std::fabs(back.samples[i * 2] - back.samples[i * 2 - 2]));
        EXPECT_LT(largest, 0.5 * step * 1.05) << "a step no steeper than the wave's own";
    }
}

TEST(MediaFile, AFileThatCannotBeWrittenSaysWhyAtOnce)
{
    std::string dir = make_temp_dir("record-bad");
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {{dir + "/out.avi", "must end in .mp4, .mkv or .webm"},
                 {dir + "/out", "must end in"},
                 {dir + "/no/such/folder/out.mp4", "No such file or directory"},
                 {dir + "/full.mp4", "No space left on device"}};
    std::filesystem::create_symlink("/dev/full", dir + "/full.mp4");
    for (auto& c : cases) {
        try {
            auto file = open_media_file(c.path, VideoFormat{}, AudioFormat{});
            ADD_FAILURE() << c.path << " was opened";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// In real time the encoder never holds the system up: a picture it has no
// room for is not taken, and the one before stays on for its time.
TEST(EncoderThread, InRealTimeAPictureWithoutRoomLeavesTheOneBeforeOn)
{
    std::string dir = make_temp_dir("record-repeat");
    std::string path = dir + "/r.mkv";
    std::vector<bool> taken;
    {
        auto file = open_media_file(path, VideoFormat{1600, 1200, 1, 70, 140}, AudioFormat{44100, 2});
        EncoderThread encoder(std::move(file), 1600, 1200, 2, false);
        ScreenSnapshot shot = test_screen();
        for (int k = 0; k < 200; k++) {
            std::fill(shot.pixels.begin(), shot.pixels.end(), (uint8_t)(k * 7));
            taken.push_back(encoder.add_picture(shot.view(), k, 1));
        }
        encoder.finish();
        ASSERT_FALSE(encoder.failed()) << encoder.error();
    }
    int refused = (int)std::count(taken.begin(), taken.end(), false);
    EXPECT_GT(refused, 0) << "200 pictures at once cannot all find room";
    std::vector<double> times;
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(decode_media(
        path, [&](const DecodedPicture& p) { times.push_back(p.time_s); }, sound, error))
        << error;
    std::vector<double> expected;
    for (int k = 0; k < 200; k++)
        if (taken[(size_t)k]) expected.push_back(k / 70.0);
    ASSERT_EQ(times.size(), expected.size());
    for (size_t i = 0; i < times.size(); i++) EXPECT_NEAR(times[i], expected[i], 1e-3);
}

}  // namespace
