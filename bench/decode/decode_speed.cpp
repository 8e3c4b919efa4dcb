// How fast and how lean the files FFmpeg's libraries read are, printed as figures:
//   an hour of m4a (AAC, 128 kbit/s, 44.1 kHz stereo) and of opus in webm (48 kHz,
//   resampled), decoded to the card's 44100 Hz stereo by the file source, against
//   FFmpeg's own program decoding the same file alone (ffmpeg -i FILE -f null -),
//   taken in turn in one run: seconds of sound decoded a second, least and most of N runs;
//   the peak RSS and the time of a headless zelm run of 1, 10 and 60 minutes of m4a
//   (flat in the length: nothing of the file is kept), and of the hour as flac
//   (libsndfile reads it: FFmpeg's module is not loaded).
// Usage: zelm_decode_bench [--runs N] [--minutes M]   (M: the long files' length, default 60)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"
#include "support/run_zelm.h"

namespace {

double now_s()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A chord that changes every two seconds, as ffmpeg makes it.
bool make_file(const std::string& path, int minutes, const std::vector<std::string>& codec)
{
    std::string d = std::to_string(minutes * 60);
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=f=220:r=44100:d=" + d,
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=f=330:r=44100:d=" + d + ":beep_factor=3",
                                     "-filter_complex",
                                     "[0][1]amerge=inputs=2,volume=2"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    std::fflush(stdout);
    RunResult r =
        run_program(std::vector<std::string>(args.begin() + 1, args.end()), "", "/usr/bin/ffmpeg", "", {}, 3600);
    if (r.exit_code != 0) std::fprintf(stderr, "ffmpeg could not make %s: %s\n", path.c_str(), r.err.c_str());
    return r.exit_code == 0;
}

// Seconds of sound the file source decodes a second, and the seconds it held.
std::pair<double, double> ours(const std::string& path)
{
    auto source = open_audio_source(path, AudioSourceSettings{true});
    std::vector<float> block(4096 * 2);
    // Its line at the end stays off the figures.
    std::fflush(stderr);
    int err = dup(2), null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    double start = now_s();
    uint64_t frames = 0;
    while (!source->finished()) frames += source->read(block.data(), 4096);
    double spent = now_s() - start;
    dup2(err, 2);
    close(err);
    close(null);
    double seconds = (double)frames / AudioInput::rate_hz;
    return {seconds / spent, seconds};
}

double ffmpeg_alone(const std::string& path, double seconds)
{
    std::fflush(stdout);
    double start = now_s();
    run_program({"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, "", "/usr/bin/ffmpeg", "", {}, 3600);
    return seconds / (now_s() - start);
}

struct Peak {
    double seconds = 0;
    long rss_kib = 0;
};

Peak headless_run(const std::string& path)
{
    std::fflush(stdout);
    double start = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(ZELM_BINARY, ZELM_BINARY, "--headless", "--no-config", "--input", path.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {now_s() - start, usage.ru_maxrss};
}

std::string range(const std::vector<double>& v)
{
    char text[64];
    auto [low, high] = std::minmax_element(v.begin(), v.end());
    std::snprintf(text, sizeof text, "%.0f..%.0f", *low, *high);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3, minutes = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::max(1, std::atoi(argv[i + 1]));
    }
    std::string dir = std::filesystem::temp_directory_path() / ("zelm-decode-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("making the files in %s (an hour of AAC takes ffmpeg a minute or so)\n", dir.c_str());
    std::fflush(stdout);
    const std::vector<std::string> aac = {"-c:a", "aac", "-b:a", "128k"};
    struct Long {
        std::string name;
        std::vector<std::string> codec;
    } longs[] = {
        {"long.m4a", aac}, {"long.webm", {"-c:a", "libopus", "-b:a", "128k"}}, {"long.flac", {"-c:a", "flac"}}};
    for (auto& l : longs)
        if (!make_file(dir + "/" + l.name, minutes, l.codec)) return 1;
    if (!make_file(dir + "/1.m4a", 1, aac) || !make_file(dir + "/10.m4a", std::min(10, minutes), aac)) return 1;

    std::printf("\ndecoding %d min, seconds of sound a second (x real time), %d runs, ours and ffmpeg's in turn:\n",
                minutes, runs);
    for (const char* name : {"long.m4a", "long.webm"}) {
        std::vector<double> mine, theirs;
        double seconds = 0;
        for (int r = 0; r < runs; r++) {
            auto [speed, held] = ours(dir + "/" + name);
            mine.push_back(speed);
            seconds = held;
            theirs.push_back(ffmpeg_alone(dir + "/" + name, seconds));
        }
        std::printf("  %-10s zelm's file source %8s   ffmpeg -f null %8s   (%.1f s of sound)\n", name,
                    range(mine).c_str(), range(theirs).c_str(), seconds);
    }
    std::printf("\nheadless zelm, to the end of the file: peak RSS and time\n");
    for (std::string name :
         {std::string("1.m4a"), std::string("10.m4a"), std::string("long.m4a"), std::string("long.flac")}) {
        Peak p = headless_run(dir + "/" + name);
        std::printf("  %-10s %7.1f MiB %7.1f s\n", name.c_str(), p.rss_kib / 1024.0, p.seconds);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
