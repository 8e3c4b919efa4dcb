// A stream for a long time through a real server, printed as figures: zelm
// headless on a click track streams with the stream's defaults (1280x960,
// 60 frames a second, 6000 kbit/s) to an nginx of our own on 127.0.0.1; its
// RSS every minute; 30 s pulled back near the start and near the end, with
// the sound-to-picture offset of each (from every click heard to the bars'
// first rise); and at the end the frames sent, dropped and repeated and the
// reconnects from --stats. With --outage-every M the server is stopped for
// 10 s every M minutes, to see memory and offset across reconnects; with
// --pull-every P the offset is also measured every P minutes between.
// Usage: zelm_stream_soak [--minutes N] [--outage-every M] [--pull-every P] [--dir DIR] [--zelm PROGRAM]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/background_run.h"
#include "support/click_reactions.h"
#include "support/rtmp_server.h"
#include "support/run_zelm.h"

namespace {

using Clock = std::chrono::steady_clock;

void sleep_until(Clock::time_point t) { std::this_thread::sleep_until(t); }

unsigned long long stat_after(const std::string& err, const std::string& label)
{
    auto at = err.rfind(label);
    return at == std::string::npos ? 0 : std::strtoull(err.c_str() + at + label.size(), nullptr, 10);
}

ClickReactions pull(const RtmpServer& server, const std::string& file, double seconds)
{
    {
        StreamPuller puller(server.url("soak"), file);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        puller.finish();
    }
    return click_reactions(file);
}

void print_offset(const char* when, const ClickReactions& r)
{
    if (!r.error.empty() || r.delays.empty()) {
        std::printf("offset %s: none measured (%zu clicks heard) %s\n", when, r.heard.size(), r.error.c_str());
        return;
    }
    double least = 1e9, most = -1e9;
    for (double d : r.delays) least = std::min(least, d), most = std::max(most, d);
    std::printf("offset %s: mean %.1f ms, median %.1f ms (%zu of %zu clicks heard, %.1f .. %.1f ms)\n", when,
                r.mean_delay() * 1e3, r.median_delay() * 1e3, r.delays.size(), r.heard.size(), least * 1e3, most * 1e3);
}

}  // namespace

int main(int argc, char** argv)
{
    int minutes = 60, outage_every = 0, pull_every = 0;
    std::string dir, program = ZELM_BINARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--minutes") minutes = std::atoi(argv[i + 1]);
        else if (a == "--outage-every") outage_every = std::atoi(argv[i + 1]);
        else if (a == "--pull-every") pull_every = std::atoi(argv[i + 1]);
        else if (a == "--dir") dir = argv[i + 1];
        else if (a == "--zelm") program = argv[i + 1];
    }
    if (minutes < 3) minutes = 3;
    if (dir.empty()) dir = make_temp_dir("stream-soak");
    std::filesystem::create_directories(dir);
    std::string song = dir + "/clicks.flac";
    if (!write_click_track(song, minutes * 60.0 + 120.0, 1.5)) {
        std::fprintf(stderr, "cannot write %s\n", song.c_str());
        return 1;
    }
    RtmpServer server(dir);
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    std::printf("streaming %d minutes to %s (outage every %d minutes)\n", minutes, server.url("soak").c_str(),
                outage_every);
    std::fflush(stdout);
    // The intro takes some 7 s of the run; the frame loop runs 70 passes a
    // second. The bars are held in a palette that stays.
    BackgroundRun zelm({"--headless", "--input", song, "--record", server.url("soak"), "--keys", "C@1 P@1 F2@1",
                        "--frames", std::to_string(minutes * 60 * 70), "--stats"},
                       dir, program);
    auto start = Clock::now();
    auto at_minute = [&](double m) { return start + std::chrono::milliseconds((long)(m * 60000)); };
    std::vector<long> rss;
    ClickReactions first, last;
    for (int m = 1; m <= minutes; m++) {
        if (m == 1) {
            sleep_until(at_minute(0.5));
            first = pull(server, dir + "/start.flv", 30);
        }
        if (pull_every && m % pull_every == 0 && m != minutes) {
            sleep_until(at_minute(m - 0.6));
            char when[32];
            std::snprintf(when, sizeof when, "at minute %d", m);
            print_offset(when, pull(server, dir + "/minute-" + std::to_string(m) + ".flv", 30));
        }
        if (m == minutes) {
            sleep_until(at_minute(minutes - 0.7));
            last = pull(server, dir + "/end.flv", 30);
        }
        if (outage_every && m % outage_every == 0 && m != minutes) {
            sleep_until(at_minute(m - 0.5));
            server.stop();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            server.start();
        }
        sleep_until(at_minute(m));
        rss.push_back(zelm.rss_kib());
        std::printf("minute %d: rss %ld KiB\n", m, rss.back());
        std::fflush(stdout);
    }
    int code = zelm.wait(120);
    std::string err = zelm.err();
    std::printf("exit code %d\n", code);
    long low = rss.size() > 1 ? rss[1] : 0, high = low;
    for (size_t i = 1; i < rss.size(); i++) low = std::min(low, rss[i]), high = std::max(high, rss[i]);
    std::printf("rss after the first minute: %ld .. %ld KiB (spread %ld KiB)\n", low, high, high - low);
    std::printf("frames recorded %llu, repeated %llu, sent %llu, dropped %llu, reconnects %llu\n",
                stat_after(err, "recorded frames "), stat_after(err, ", repeated "), stat_after(err, "frames sent "),
                stat_after(err, ", dropped "), stat_after(err, "reconnects "));
    print_offset("at the start", first);
    print_offset("at the end", last);
    if (!first.delays.empty() && !last.delays.empty())
        std::printf("offset drift (means): %.1f ms (%.2f frames at 60 a second)\n",
                    (last.mean_delay() - first.mean_delay()) * 1e3, (last.mean_delay() - first.mean_delay()) * 60);
    std::printf("zelm's lines:\n%s", err.c_str());
    return code == 0 ? 0 : 1;
}
