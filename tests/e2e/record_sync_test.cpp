// A recording keeps the picture in step with the sound: a click track of our
// own is rendered to a video, and in the written file the picture reacts to
// every click a steady delay after the click is heard, however the passes
// run (automatic scene changes, a held scene, the cube's own waits).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <numbers>
#include <vector>

#include "support/decoded_media.h"
#include "support/run_zelm.h"

namespace {

constexpr double frame_s = 14267e-6;  // one refresh of the display

// Loud 86 Hz bursts (the second band of the spectrum) of 80 ms, 1.0 to 1.7 s apart, over 64 s of silence.
std::vector<double> write_click_track(const std::string& path)
{
    const int rate = 44100;
    std::vector<double> clicks;
    unsigned seed = 7;
    for (double t = 1.0; t < 62.0; t += 1.0 + (double)((seed = seed * 1103515245u + 12345u) >> 16 & 0x3FF) / 1463.0)
        clicks.push_back(t);
    std::vector<float> frames((size_t)rate * 64 * 2, 0.0f);
    for (double c : clicks) {
        size_t start = (size_t)std::llround(c * rate), length = (size_t)(0.08 * rate);
        for (size_t i = 0; i < length; i++) {
            // It starts at its peak: the step makes every band of the spectrum jump too.
            double envelope = std::min(1.0, (double)(length - i) / 200.0);
            float v = (float)(0.9 * envelope * std::cos(2 * std::numbers::pi * 86.13 * (double)i / rate));
            frames[(start + i) * 2] = frames[(start + i) * 2 + 1] = v;
        }
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return {};
    sf_writef_float(file, frames.data(), (sf_count_t)(frames.size() / 2));
    sf_close(file);
    return clicks;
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

// What a picture shows, in two numbers: the pixels that changed since the
// picture before, and the bright ones (how big the figure on it is).
struct PictureMeasure {
    double time_s;
    int changed;
    int bright;
};

PictureMeasure measure(const DecodedPicture& p, std::vector<uint8_t>& previous)
{
    PictureMeasure m{p.time_s, 0, 0};
    std::vector<uint8_t> luma;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) luma.push_back(p.planes[0][y * p.strides[0] + x]);
    for (size_t i = 0; i < luma.size(); i++) {
        m.changed += !previous.empty() && std::abs(luma[i] - previous[i]) > 12;
        m.bright += luma[i] > 60;
    }
    previous = std::move(luma);
    return m;
}

enum class Reaction { changes, grows, either };

// The picture reacts when what it measures leaves the range it kept over
// the quiet third of a second before the click.
std::vector<double> reaction_delays(const std::vector<PictureMeasure>& pictures, const std::vector<double>& clicks,
                                    Reaction reaction)
{
    std::vector<double> delays;
    for (double click : clicks) {
        auto first = std::lower_bound(pictures.begin(), pictures.end(), click - 0.35,
                                      [](const PictureMeasure& p, double t) { return p.time_s < t; });
        int quiet_changed = 0, quiet_bright = 0;
        auto it = first;
        for (; it != pictures.end() && it->time_s + frame_s <= click; ++it) {
            quiet_changed = std::max(quiet_changed, it->changed);
            quiet_bright = std::max(quiet_bright, it->bright);
        }
        double delay = NAN;
        for (; it != pictures.end() && it->time_s < click + 0.3; ++it) {
            // The cube turns as it grows: it has grown when it is bigger than it just was.
            int before = std::max(it[-1].bright, it[-2].bright);
            bool changes = it->changed > std::max(2 * quiet_changed, quiet_changed + 60),
                 grows = it->bright > before + before / 6 + 8;
            bool reacts = reaction == Reaction::changes ? changes
                          : reaction == Reaction::grows ? grows
                                                        : changes || grows;
            if (reacts) {
                delay = (it->time_s - click) / frame_s;
                break;
            }
        }
        delays.push_back(delay);
    }
    return delays;
}

// How steady the delays must be. The line scope shows the samples
// themselves, so every click is seen and every delay counts. The cube shows
// them through the spectrum, a pass of 25 ms and more apart, and its first
// growth can be too small to see: the outer tenths are left out. Automatic
// scene changes bring scenes that answer late or not at all: the middle half.
struct Render {
    const char* name;
    const char* keys;
    Reaction reaction;
    double seen_at_least;  // of the clicks
    double left_out;       // of the delays at each end
};

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[(size_t)std::lround(q * (double)(v.size() - 1))];
}

TEST(RecordSync, ThePictureReactsToEveryClickASteadyDelayAfterItIsHeard)
{
    std::string dir = make_temp_dir("record-sync");
    std::vector<double> song_clicks = write_click_track(dir + "/clicks.flac");
    ASSERT_FALSE(song_clicks.empty());
    const Render renders[] = {
        {"automatic-scenes", "", Reaction::either, 0.7, 0.25},
        {"scene-held", "C@10", Reaction::changes, 1.0, 0.0},
        {"cube-held", "C@10 Alt+F2@11", Reaction::grows, 0.85, 0.1},
    };
    std::vector<std::future<RunResult>> runs;
    for (const Render& r : renders) {
        std::vector<std::string> args = {
            "--headless",    "--input", dir + "/clicks.flac", "--record", dir + "/" + r.name + ".mp4",
            "--record-size", "320x240"};
        if (*r.keys) args.insert(args.end(), {"--keys", r.keys});
        runs.push_back(std::async(std::launch::async, [args] { return run_program(args); }));
    }
    for (size_t n = 0; n < runs.size(); n++) {
        const Render& r = renders[n];
        SCOPED_TRACE(r.name);
        RunResult run = runs[n].get();
        ASSERT_EQ(run.exit_code, 0) << run.err;

        std::vector<PictureMeasure> pictures;
        std::vector<uint8_t> previous;
        DecodedSound sound;
        std::string error;
        ASSERT_TRUE(decode_media(
            dir + "/" + r.name + ".mp4", [&](const DecodedPicture& p) { pictures.push_back(measure(p, previous)); },
            sound, error))
            << error;

        // The sound track holds every click where the song has it, after the intro.
        std::vector<double> heard = onsets(sound);
        ASSERT_EQ(heard.size(), song_clicks.size());
        for (size_t i = 0; i < heard.size(); i++)
            EXPECT_NEAR(heard[i] - heard[0], song_clicks[i] - song_clicks[0], 0.001) << "click " << i;

        std::vector<double> delays = reaction_delays(pictures, heard, r.reaction);
        std::vector<double> seen;
        for (double d : delays)
            if (!std::isnan(d)) seen.push_back(d);
        std::string all;
        for (double d : delays) all += std::isnan(d) ? " -" : " " + std::to_string(d).substr(0, 4);
        EXPECT_GE((double)seen.size(), r.seen_at_least * (double)delays.size()) << "delays in frames:" << all;
        if (seen.size() < 9) continue;
        double low = quantile(seen, r.left_out), high = quantile(seen, 1 - r.left_out);
        EXPECT_LE(high - low, 3.0) << "delays in frames:" << all;
        // The delay does not grow: the last third's median against the first third's.
        size_t third = seen.size() / 3;
        double early = quantile({seen.begin(), seen.begin() + (ptrdiff_t)third}, 0.5);
        double late = quantile({seen.end() - (ptrdiff_t)third, seen.end()}, 0.5);
        EXPECT_LE(std::fabs(late - early), 1.0) << "delays in frames:" << all;
        double median = quantile(seen, 0.5);
        std::printf(
            "[ delay    ] %s: %zu of %zu clicks seen, %.1f to %.1f frames, median %.1f (%.0f ms); "
            "first third %.1f, last third %.1f\n",
            r.name, seen.size(), delays.size(), low, high, median, median * frame_s * 1000, early, late);
    }
}

}  // namespace
