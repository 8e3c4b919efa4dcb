// The line-in's level on the card's mixer: a quiet song brought up by a
// fixed level or by the automatic one looks as the song does at its own
// level, and the default level changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/run_zelm.h"
#include "support/sound_file.h"
#include "support/spectrum_bars.h"

namespace {

// Twelve seconds of a song of our own at about -14 dB RMS (most albums'
// loudness): a bass drum every half second under two wandering tones;
// `db` lower when asked. Floats, so that -26 dB loses nothing.
std::string make_song(const std::string& path, double db)
{
    std::vector<float> frames;
    const int rate = 44100;
    double scale = std::pow(10.0, db / 20);
    for (int i = 0; i < rate * 12; i++) {
        double t = (double)i / rate, beat = std::fmod(t, 0.5);
        double drum = beat < 0.15 ? std::sin(2 * std::numbers::pi * 50 * beat) * std::exp(-beat * 20) : 0.0;
        double tones = 0.2 * std::sin(2 * std::numbers::pi * (330 + 40 * std::sin(t)) * t) +
                       0.1 * std::sin(2 * std::numbers::pi * 1250 * t);
        frames.push_back((float)(scale * (0.45 * drum + tones)));
        frames.push_back((float)(scale * (0.45 * drum + 0.8 * tones)));
    }
    return write_sound_file(path, frames, SF_FORMAT_WAV | SF_FORMAT_FLOAT) ? path : "";
}

struct Look {
    double scope = 0;  // the scrolling trace's newest line: its mean deviation in rows
    double bars = 0;   // the spectrum bars of channel 0: their mean height
};

// The dumps of passes 140, 175, ... 560 (2 to 8 s into the song).
std::vector<IndexedPicture> pictures(const std::string& dir)
{
    std::vector<IndexedPicture> found;
    for (int pass = 140; pass <= 560; pass += 35) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
        IndexedPicture p;
        std::string error;
        EXPECT_TRUE(read_indexed_png(dir + name, p, error)) << error;
        found.push_back(p);
    }
    return found;
}

// The scrolling trace (F3) draws the newest line lowest: per column its
// lowest lit pixel, and how far those rows stray from their mean.
double trace_deviation(const IndexedPicture& p)
{
    std::vector<int> lowest;
    for (int x = 0; x < 320; x++)
        for (int y = 199; y >= 0; y--)
            if (p.indices[y * 320 + x] != 1) {  // colour 1: the background
                lowest.push_back(y);
                break;
            }
    double mean = 0, deviation = 0;
    for (int y : lowest) mean += y;
    mean /= (double)lowest.size();
    for (int y : lowest) deviation += std::fabs(y - mean);
    return deviation / (double)lowest.size();
}

double mean_bar_height(const IndexedPicture& p)
{
    double sum = 0;
    for (int i = 2; i < 160; i++) {
        int height = 0;
        while (height < 100 && p.indices[(199 - height) * 320 + i] == i) height++;
        sum += height;
    }
    return sum / 158;
}

Look look_at(const std::string& dir, const std::string& song, const std::vector<std::string>& gain)
{
    Look look;
    for (const char* scene : {"F3", "F2"}) {
        std::string out = dir + "/" + scene;
        std::vector<std::string> args = {
            "--headless", "--frames", "561",          "--input", song, "--keys", std::string("C@1 ") + scene + "@1",
            "--dump",     out,        "--dump-every", "35"};
        args.insert(args.end(), gain.begin(), gain.end());
        RunResult r = run_program(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<IndexedPicture> shown = pictures(out);
        for (auto& p : shown) {
            if (std::string(scene) == "F3") look.scope += trace_deviation(p) / (double)shown.size();
            else look.bars += mean_bar_height(p) / (double)shown.size();
        }
    }
    return look;
}

TEST(Gain, AQuietSongBroughtUpLooksAsTheSongAtItsOwnLevel)
{
    std::string dir = make_temp_dir("gain");
    std::string song = make_song(dir + "/song.wav", 0), quiet = make_song(dir + "/quiet.wav", -26);
    ASSERT_FALSE(song.empty());
    ASSERT_FALSE(quiet.empty());
    Look own = look_at(dir + "/own", song, {});
    // clang-format off
    struct Case { const char* what; std::vector<std::string> gain; bool like_own; } cases[] = {
        {"--gain auto", {"--gain", "auto"}, true},
        {"--gain 26", {"--gain", "26"}, true},
        {"no level", {}, false},  // the measures can tell them apart
    };
    // clang-format on
    for (auto& c : cases) {
        Look l = look_at(dir + "/case" + std::to_string(&c - cases), quiet, c.gain);
        double scope = l.scope / own.scope, bars = l.bars / own.bars;
        bool like = scope > 1 / 1.5 && scope < 1.5 && bars > 1 / 1.5 && bars < 1.5;
        EXPECT_EQ(like, c.like_own) << c.what << ": the trace's deviation " << l.scope << " against " << own.scope
                                    << ", the bars " << l.bars << " against " << own.bars;
    }
}

// --stats says where the automatic level ended: the 26 dB the song lacks,
// give or take what it is from the aim.
TEST(Gain, TheStatsSayWhereTheAutomaticLevelStands)
{
    std::string dir = make_temp_dir("gain-stats");
    std::string quiet = make_song(dir + "/quiet.wav", -26);
    ASSERT_FALSE(quiet.empty());
    RunResult r = run_program({"--headless", "--frames", "300", "--input", quiet, "--gain", "auto", "--stats"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    double db = 0;
    size_t at = r.err.find("stats: line-in level ");
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "stats: line-in level %lf dB (automatic, at the end)", &db), 1);
    EXPECT_NEAR(db, 26, 3);
}

// The default level is the card as it comes: the same pictures, console
// lines and port accesses as a run that names no level.
TEST(Gain, ZeroDecibelsChangesNothing)
{
    std::string dir = make_temp_dir("gain-zero");
    std::string song = make_song(dir + "/song.wav", 0);
    ASSERT_FALSE(song.empty());
    RunResult runs[2];
    for (int i = 0; i < 2; i++) {
        std::string out = dir + "/run" + std::to_string(i);
        std::vector<std::string> args = {"--headless", "--frames",      "300",         "--input", song,
                                         "--keys",     "F2@50 F3@150",  "--dump",      out,       "--dump-every",
                                         "25",         "--trace-ports", out + ".trace"};
        if (i == 1) args.insert(args.end(), {"--gain", "0"});
        runs[i] = run_program(args);
        ASSERT_EQ(runs[i].exit_code, 0) << runs[i].err;
    }
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(read_file(dir + "/run0.trace"), read_file(dir + "/run1.trace"));
    for (int pass = 0; pass < 300; pass += 25) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
        std::string a = read_file(dir + "/run0" + name);
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, read_file(dir + "/run1" + name)) << name;
    }
}

TEST(Gain, ALevelOutsideTheMixersRangeIsRefused)
{
    for (const char* value : {"41", "-20.5", "+40.1", "loud", "1e1", "nan", "", "3 dB", "1.2.3", "--3", "+"}) {
        RunResult r = run_program({"--headless", "--frames", "3", "--input", "silence", "--gain", value});
        EXPECT_EQ(r.exit_code, 2) << value;
        EXPECT_EQ(lines_of(r.err).at(0),
                  std::string("zelm: --gain takes a level in dB from -20 to +40, or auto, not '") + value + "'");
    }
    for (const char* value : {"40", "-20", "+6", "-3.5", "0", "auto"}) {
        RunResult r = run_program({"--headless", "--frames", "3", "--input", "silence", "--gain", value});
        EXPECT_EQ(r.exit_code, 0) << value << ": " << r.err;
    }
}

}  // namespace
