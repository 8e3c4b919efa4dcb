// How fast and how lean --record is, printed as figures:
//   the render of a 3-minute song to the default 1600x1200 mp4, against the
//   time FFmpeg's libraries alone take to encode the same frames with the same
//   settings (the floor: the written frames decoded and encoded again; the
//   decoding, timed on its own, overlaps the encoder's threads, so the floor
//   is given with it taken off and left in), and both in CPU seconds;
//   the headless render of the song without --record, against real time;
//   the peak RSS of a 3-minute and a 30-minute render (at 320x240, so that
//   the long one takes minutes, not an hour).
// Usage: zelm_record_bench [--runs N] [--skip-long]
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "host/record/media_file.h"
#include "support/decoded_media.h"

namespace {

double now_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Something like music: a bass drum on every beat at 120 a minute, a chord
// that changes every two bars, a little noise.
void write_song(const std::string& path, double seconds)
{
    const int rate = 44100;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> block(2 * 4096);
    unsigned noise = 1;
    for (size_t i = 0; i < (size_t)(seconds * rate);) {
        size_t n = std::min<size_t>(4096, (size_t)(seconds * rate) - i);
        for (size_t k = 0; k < n; k++, i++) {
            double t = (double)i / rate, beat = std::fmod(t, 0.5);
            double root = 110.0 * std::pow(2.0, (double)((int)(t / 4) % 4 * 2) / 12.0);
            double drum = beat < 0.15 ? std::sin(2 * std::numbers::pi * 55 * beat) * std::exp(-beat * 25) : 0.0;
            double chord = std::sin(2 * std::numbers::pi * root * t) +
                           std::sin(2 * std::numbers::pi * root * 1.26 * t) +
                           std::sin(2 * std::numbers::pi * root * 1.5 * t);
            noise = noise * 1664525u + 1013904223u;
            double hiss = ((double)(noise >> 8) / 16777216.0 - 0.5) * 0.05;
            block[k * 2] = (float)(0.6 * drum + 0.12 * chord + hiss);
            block[k * 2 + 1] = (float)(0.6 * drum + 0.1 * chord - hiss);
        }
        sf_writef_float(file, block.data(), (sf_count_t)n);
    }
    sf_close(file);
}

double cpu_s(const rusage& u)
{
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double own_cpu_s()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpu_s(u);
}

struct RunFigures {
    double wall_s = 0;
    double cpu_s = 0;
    long max_rss_kb = 0;
    int code = -1;
};

RunFigures run_zelm(const std::vector<std::string>& args)
{
    RunFigures f;
    double start = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(ZELM_BINARY)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        execv(ZELM_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.wall_s = now_s() - start;
    f.max_rss_kb = usage.ru_maxrss;
    f.cpu_s = cpu_s(usage);
    f.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

// The floor: the frames of `path` encoded again as the recorder encodes them.
// The CPU seconds too: on a shared machine whose load changes between the
// two halves, they say more than the wall time.
double encode_again(const std::string& path, const std::string& out, int width, int height, double& decode_only_s,
                    double& cpu)
{
    DecodedSound ignored;
    std::string error;
    double start = now_s(), cpu_start = own_cpu_s();
    decode_media(
        path, [](const DecodedPicture&) {}, ignored, error);
    decode_only_s = now_s() - start;
    double decode_cpu = own_cpu_s() - cpu_start;

    start = now_s();
    cpu_start = own_cpu_s();
    {
        auto file = open_media_file(out, VideoFormat{width, height, 14267, 1000000, 140}, AudioFormat{44100, 2});
        int64_t n = 0;
        decode_media(
            path,
            [&](const DecodedPicture& p) {
                AVFrame* frame = file->picture();
                for (int plane = 0; plane < 3; plane++) {
                    int w = plane ? width / 2 : width, rows = plane ? height / 2 : height;
                    for (int y = 0; y < rows; y++)
                        std::memcpy(frame->data[plane] + (size_t)y * frame->linesize[plane],
                                    p.planes[plane] + (size_t)y * p.strides[plane], (size_t)w);
                }
                file->write_video(n++);
            },
            ignored, error);
        file->finish();
    }
    cpu = own_cpu_s() - cpu_start - decode_cpu;
    return now_s() - start - decode_only_s;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool long_run = true;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--skip-long")) long_run = false;
    }
    std::string dir = std::filesystem::temp_directory_path() / ("zelm-record-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string song = dir + "/song3.flac", long_song = dir + "/song30.flac";
    write_song(song, 180);
    if (long_run) write_song(long_song, 1800);

    for (int run = 1; run <= runs; run++) {
        RunFigures rec = run_zelm({"--headless", "--input", song, "--record", dir + "/out.mp4"});
        double decode_s = 0, floor_cpu = 0;
        double floor_s = encode_again(dir + "/out.mp4", dir + "/floor.mp4", 1600, 1200, decode_s, floor_cpu);
        RunFigures plain = run_zelm({"--headless", "--input", song});
        // The floor's decoding overlaps the encoder's threads, so the floor lies
        // between the time with the decoding taken off and the time with it left in.
        std::printf(
            "run %d: record 3 min to 1600x1200 mp4 %.1f s (exit %d, peak RSS %ld MiB); encoder alone "
            "%.1f to %.1f s (decoding of %.1f s taken off or left in): %+.1f to %+.1f %%\n",
            run, rec.wall_s, rec.code, rec.max_rss_kb / 1024, floor_s, floor_s + decode_s, decode_s,
            100.0 * (rec.wall_s - floor_s - decode_s) / (floor_s + decode_s), 100.0 * (rec.wall_s - floor_s) / floor_s);
        std::printf("run %d: CPU seconds: record %.1f, encoder alone %.1f: %+.1f %%\n", run, rec.cpu_s, floor_cpu,
                    100.0 * (rec.cpu_s - floor_cpu) / floor_cpu);
        std::printf("run %d: headless without --record %.2f s: %.0fx real time (exit %d)\n", run, plain.wall_s,
                    (180.0 + 4.0) / plain.wall_s, plain.code);
        std::fflush(stdout);
    }
    if (long_run) {
        RunFigures a =
            run_zelm({"--headless", "--input", song, "--record", dir + "/small3.mp4", "--record-size", "320x240"});
        RunFigures b = run_zelm(
            {"--headless", "--input", long_song, "--record", dir + "/small30.mp4", "--record-size", "320x240"});
        std::printf("peak RSS at 320x240: 3 min %ld MiB (%.0f s), 30 min %ld MiB (%.0f s): %+.1f %%\n",
                    a.max_rss_kb / 1024, a.wall_s, b.max_rss_kb / 1024, b.wall_s,
                    100.0 * (double)(b.max_rss_kb - a.max_rss_kb) / (double)a.max_rss_kb);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
