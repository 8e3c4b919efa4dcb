// A recording keeps the picture in step with the sound: a click track of our
// own is rendered to a video, and in the written file the picture reacts to
// every click a steady delay after the click is heard, however the passes
// run (automatic scene changes, a held scene, the cube's own waits).
//
// Where the picture first reacts is found exactly, not by what a scene makes
// of a click: runs are deterministic, so the run of the clicks before k and
// the run of the clicks up to k show the same screens, refresh by refresh,
// until click k reaches the picture (a scene that draws the click late still
// changes its random draws, flags or colours at once). Those runs are watched
// from inside; the written file is shown to hold the same screens at the same
// frame numbers, so the first frame where they part is the file's reaction.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

#include "host/record/picture_scaler.h"
#include "support/click_reactions.h"
#include "support/decoded_media.h"
#include "support/run_zelm.h"
#include "support/watched_run.h"

namespace {

constexpr double frame_s = 14267e-6;  // one refresh of the display
constexpr int rate = 44100;
constexpr double song_s = 64.0;

// 45 loud 86 Hz bursts (the second band of the spectrum) of 80 ms, 1.0 to 1.7 s apart, from 1 s on.
std::vector<double> click_times()
{
    std::vector<double> clicks;
    unsigned seed = 7;
    for (double t = 1.0; t < 62.0; t += 1.0 + (double)((seed = seed * 1103515245u + 12345u) >> 16 & 0x3FF) / 1463.0)
        clicks.push_back(t);
    return clicks;
}
// The first `count` clicks over `length_s` seconds of silence.
bool write_click_track(const std::string& path, const std::vector<double>& clicks, size_t count, double length_s)
{
    return write_clicks(path, std::vector<double>(clicks.begin(), clicks.begin() + (ptrdiff_t)count), length_s);
}

// Where each click begins in a decoded sound track: the first loud sample after a quiet half second.
std::vector<double> onsets(const DecodedSound& sound)
{
    std::vector<double> found;
    double last_loud = -1e9;
    for (size_t i = 0; i < sound.frames(); i++) {
        double t = sound.start_s + (double)i / sound.rate;
        if (std::fabs(sound.samples[i * (size_t)sound.channels]) < 0.25f) continue;
        if (t - last_loud > 0.5) found.push_back(t);
        last_loud = t;
    }
    return found;
}

long frame_at(double t) { return std::lround(std::floor(t / frame_s)); }

// The written file's luma by frame number, in the spans asked for, and its clicks as heard.
struct Decoded {
    std::map<long, std::vector<uint8_t>> luma;
    std::vector<double> heard;
    std::string error;
};

Decoded decode_luma(const std::string& path, const std::function<bool(long)>& wanted)
{
    Decoded d;
    DecodedSound sound;
    bool ok = decode_media(
        path,
        [&](const DecodedPicture& p) {
            long n = std::lround(p.time_s / frame_s);
            if (!wanted(n)) return;
            std::vector<uint8_t>& y = d.luma[n];
            y.resize((size_t)p.width * p.height);
            for (int row = 0; row < p.height; row++)
                std::copy_n(p.planes[0] + (size_t)row * p.strides[0], p.width, y.begin() + (size_t)row * p.width);
        },
        sound, d.error);
    if (ok) d.heard = onsets(sound);
    else if (d.error.empty()) d.error = "cannot decode " + path;
    return d;
}

// A screen as the recorder puts it into a 320x240 frame: its luma.
std::vector<uint8_t> converted_luma(const ScreenSnapshot& shot)
{
    static const PictureScaler scaler(320, 240);
    std::vector<uint8_t> y(320 * 240), u(160 * 120), v(160 * 120);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {320, 160, 160};
    scaler.convert(shot.view(), planes, strides);
    return y;
}

double squared_distance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

struct Mode {
    const char* name;
    const char* keys;
};

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[(size_t)std::lround(q * (double)(v.size() - 1))];
}

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class RecordSync : public testing::TestWithParam<Mode> {};

TEST_P(RecordSync, ThePictureReactsToEveryClickASteadyDelayAfterItIsHeard)
{
    const Mode& mode = GetParam();
    std::string dir = make_temp_dir(std::string("record-sync-") + mode.name);
    const std::vector<double> clicks = click_times();
    const size_t n = clicks.size();
    std::vector<std::string> keys;
    if (*mode.keys) keys = {"--keys", mode.keys};

    // The whole song, recorded as a user records it.
    std::string song = dir + "/song.flac";
    ASSERT_TRUE(write_click_track(song, clicks, n, song_s));
    std::vector<std::string> args = {"--headless",      "--input",       song,     "--record",
                                     dir + "/song.mp4", "--record-size", "320x240"};
    args.insert(args.end(), keys.begin(), keys.end());
    RunResult recorded = run_program(args);
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    // Its sound track holds every click where the song has it, after the intro.
    Decoded file = decode_luma(dir + "/song.mp4", [](long) { return false; });
    ASSERT_EQ(file.heard.size(), n) << file.error;
    const double intro = file.heard[0] - clicks[0];
    for (size_t k = 0; k < n; k++) EXPECT_NEAR(file.heard[k] - intro, clicks[k], 0.001) << "click " << k;
    // The frames where a click may show, from its first sample on.
    auto near_click = [&](long f) {
        for (double heard : file.heard)
            if (f >= frame_at(heard) - 1 && f <= frame_at(heard + 0.25)) return true;
        return false;
    };
    file = decode_luma(dir + "/song.mp4", near_click);
    ASSERT_TRUE(file.error.empty()) << file.error;

    // Run k holds the clicks before k and goes on past click k's reaction;
    // run n is the whole song, and keeps its screens near the clicks.
    std::vector<WatchedScreens> runs(n + 1);
    for (size_t first = 0; first <= n; first += 8) {
        std::vector<std::unique_ptr<WatchedRun>> batch;
        std::vector<std::future<WatchedScreens>> reports;
        for (size_t k = first; k <= std::min(n, first + 7); k++) {
            std::string input = song;
            if (k < n) {
                input = dir + "/" + std::to_string(k) + ".flac";
                ASSERT_TRUE(write_click_track(input, clicks, k, clicks[k] + 1.0));
            }
            std::vector<std::string> run_args = {"--headless", "--input", input};
            run_args.insert(run_args.end(), keys.begin(), keys.end());
            batch.push_back(std::make_unique<WatchedRun>(
                run_args, k == n ? std::function<bool(long)>(near_click) : std::function<bool(long)>()));
        }
        for (auto& run : batch) reports.push_back(std::async(std::launch::async, [&run] { return run->collect(); }));
        for (size_t j = 0; j < reports.size(); j++) runs[first + j] = reports[j].get();
    }
    for (size_t k = 0; k <= n; k++) ASSERT_EQ(runs[k].exit_code, 0) << "run " << k;

    std::vector<double> delays;
    std::vector<long> reactions;
    std::string all;
    for (size_t k = 0; k < n; k++) {
        const WatchedScreens &without = runs[k], &with = runs[k + 1];
        size_t common = std::min(without.hashes.size(), with.hashes.size());
        size_t f = 0;
        while (f < common && without.hashes[f] == with.hashes[f]) f++;
        ASSERT_LT(f, common) << "click " << k << " never reached the picture";
        double delay = ((double)f * frame_s - file.heard[k]) / frame_s;
        // Nothing shows a click before it sounds.
        EXPECT_GT(delay, 0.0) << "click " << k;
        delays.push_back(delay);
        reactions.push_back((long)f);
        all += " " + std::to_string(delay).substr(0, 4);
    }

    // The written file holds those screens at those frame numbers: near every
    // click, each frame whose neighbour is clearly another picture (more
    // apart than the encoder's loss ever puts a frame from its own screen)
    // decodes nearer to its own refresh's screen.
    const std::map<long, ScreenSnapshot>& screens = runs[n].kept;
    int checked = 0;
    for (auto& [f, luma] : file.luma) {
        auto here = screens.find(f);
        ASSERT_NE(here, screens.end()) << "frame " << f;
        std::vector<uint8_t> own = converted_luma(here->second);
        for (long g : {f - 1, f + 1}) {
            auto other = screens.find(g);
            if (other == screens.end()) continue;
            std::vector<uint8_t> neighbour = converted_luma(other->second);
            if (squared_distance(own, neighbour) < 1e6) continue;
            EXPECT_LT(squared_distance(luma, own), squared_distance(luma, neighbour))
                << "frame " << f << " against " << g;
            checked++;
        }
    }
    EXPECT_GT(checked, (int)n) << "too few frames told apart";
    std::printf("[ frames   ] %s: %d frames told from their neighbours in the file\n", mode.name, checked);

    // Steady: the block jitter only (the card's blocks are 1.6 frames, a pass
    // and a refresh add up to one more each), and no growth over the song.
    double low = quantile(delays, 0), high = quantile(delays, 1);
    EXPECT_LE(high - low, 3.0) << "delays in frames:" << all;
    size_t third = n / 3;
    double early = quantile({delays.begin(), delays.begin() + (ptrdiff_t)third}, 0.5);
    double late = quantile({delays.end() - (ptrdiff_t)third, delays.end()}, 0.5);
    EXPECT_LE(std::fabs(late - early), 1.0) << "delays in frames:" << all;
    double median = quantile(delays, 0.5);
    std::printf(
        "[ delay    ] %s: every one of %zu clicks, %.1f to %.1f frames (%.0f to %.0f ms), median %.1f (%.0f ms); "
        "first third %.1f, last third %.1f\n[ delay    ] in frames:%s\n",
        mode.name, n, low, high, low * frame_s * 1000, high * frame_s * 1000, median, median * frame_s * 1000, early,
        late, all.c_str());
}

INSTANTIATE_TEST_SUITE_P(, RecordSync,
                         testing::Values(Mode{"automatic-scenes", ""}, Mode{"scene-held", "C@10"},
                                         Mode{"cube-held", "C@10 Alt+F2@11"}),
                         [](const testing::TestParamInfo<Mode>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
