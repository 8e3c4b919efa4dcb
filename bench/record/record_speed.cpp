// How fast and how lean --record is, printed as figures:
//   the render of a 3-minute song to the default 1600x1200 mp4, against the
//   time FFmpeg's libraries alone take to encode the same frames with the same
//   settings (the floor: the run's screens, every refresh, taken once from a
//   run watched from inside and kept in memory, converted as the recorder
//   converts them and encoded; the conversion, timed alone, is given with the
//   floor and taken off it; and the encoding alone of pictures converted
//   beforehand, a thousand at a time), and both in CPU seconds; whether the floor's
//   pictures are the render's; the headless render of the song without
//   --record, against real time; with --threads, the encoder alone at those
//   thread counts; the peak RSS of a 3-minute and a 30-minute render (at
//   320x240 unless --long-size says otherwise).
// Usage: zelm_record_bench [--runs N] [--skip-long] [--skip-check] [--threads N,N..] [--long-size WxH]
#include <malloc.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "host/record/media_file.h"
#include "host/record/picture_scaler.h"
#include "support/decoded_media.h"
#include "support/watched_run.h"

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
    malloc_trim(0);  // what the heap holds free is not the child's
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

// The run's screens, in memory that the renders started from here do not
// inherit (a child's peak RSS counts what it was forked with).
class ScreenStore {
public:
    explicit ScreenStore(const std::map<long, ScreenSnapshot>& kept) : count_(kept.size())
    {
        bytes_ = std::max<size_t>(1, count_) * sizeof(ScreenSnapshot);
        void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        madvise(at, bytes_, MADV_DONTFORK);
        shots_ = static_cast<ScreenSnapshot*>(at);
        size_t i = 0;
        for (auto& [n, shot] : kept) {
            frames_.push_back(n);
            new (&shots_[i++]) ScreenSnapshot(shot);
        }
    }
    ~ScreenStore() { munmap(shots_, bytes_); }
    ScreenStore(const ScreenStore&) = delete;
    ScreenStore& operator=(const ScreenStore&) = delete;
    size_t size() const { return count_; }
    int64_t frame(size_t i) const { return frames_[i]; }
    const ScreenSnapshot& shot(size_t i) const { return shots_[i]; }

private:
    size_t count_, bytes_;
    ScreenSnapshot* shots_ = nullptr;
    std::vector<int64_t> frames_;
};

// The sound of a render's track: the song after the intro's silence, as
// long as the video (the encoder's work, not its exact place, matters here).
std::vector<float> track_of(const std::string& song, int64_t frames)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(song.c_str(), SFM_READ, &info);
    size_t total = (size_t)((double)frames * 14267e-6 * 44100);
    std::vector<float> track(total * 2, 0.0f);
    if (!file) return track;
    std::vector<float> samples((size_t)info.frames * 2);
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    size_t from = total > (size_t)info.frames + 8820 ? total - (size_t)info.frames - 8820 : 0;
    std::copy_n(samples.begin(), std::min(samples.size(), track.size() - from * 2),
                track.begin() + (ptrdiff_t)from * 2);
    return track;
}

long proc_status_kb(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, field, std::strlen(field))) kb = std::atol(line + std::strlen(field));
    if (f) std::fclose(f);
    return kb;
}

// The peak RSS from here on: the heap gives back what it holds free, and
// the kernel's record of the peak starts again at the current RSS.
void restart_peak_rss()
{
    malloc_trim(0);
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f) std::fputs("5", f), std::fclose(f);
}

struct Floor {
    double wall_s = 0, cpu_s = 0;
    long rss_growth_kb = 0;
};

// The floor: the run's own screens, converted as the recorder converts them
// and encoded with its settings, with the same amount of sound. With
// `ready` > 0 the pictures are converted that many at a time beforehand and
// only their encoding is timed (the encoder's frames in flight at each
// boundary go on untimed: a bound from below).
Floor encode_screens(const ScreenStore& screens, const std::vector<float>& sound, const std::string& out, int threads,
                     size_t ready = 0)
{
    Floor f;
    restart_peak_rss();
    long rss_before = proc_status_kb("VmRSS:");
    double start = now_s(), cpu_start = own_cpu_s(), untimed = 0, untimed_cpu = 0;
    {
        VideoFormat video{1600, 1200, 14267, 1000000, 140, threads};
        auto file = open_media_file(out, video, AudioFormat{44100, 2});
        PictureScaler scaler(1600, 1200);
        size_t sound_at = 0;
        auto write = [&](int64_t n, AVFrame* frame) {
            if (frame) file->write_video(frame, n);
            else file->write_video(n);
            size_t until = std::min(sound.size() / 2, (size_t)((double)(n + 1) * 14267e-6 * 44100));
            if (until > sound_at) file->write_audio(sound.data() + sound_at * 2, until - sound_at);
            sound_at = std::max(sound_at, until);
        };
        std::vector<AVFrame*> frames(ready, nullptr);
        std::vector<int64_t> numbers;
        for (size_t i = 0; i < screens.size(); i++) {
            int64_t n = screens.frame(i);
            const ScreenSnapshot& shot = screens.shot(i);
            if (!ready) {
                AVFrame* frame = file->picture();
                scaler.convert(shot.view(), frame->data, frame->linesize);
                write(n, nullptr);
                continue;
            }
            if (numbers.size() == ready) {
                for (size_t j = 0; j < ready; j++) write(numbers[j], frames[j]);
                numbers.clear();
            }
            double pause = now_s(), pause_cpu = own_cpu_s();
            AVFrame*& frame = frames[numbers.size()];
            frame = file->writable_picture(frame);
            scaler.convert(shot.view(), frame->data, frame->linesize);
            numbers.push_back(n);
            untimed += now_s() - pause;
            untimed_cpu += own_cpu_s() - pause_cpu;
        }
        for (size_t i = 0; i < numbers.size(); i++) write(numbers[i], frames[i]);
        file->finish();
        for (AVFrame* frame : frames)
            if (frame) file->free_picture(frame);
    }
    f.wall_s = now_s() - start - untimed;
    f.cpu_s = own_cpu_s() - cpu_start - untimed_cpu;
    f.rss_growth_kb = proc_status_kb("VmHWM:") - rss_before;
    return f;
}

// The conversion alone, into one picture.
double convert_screens(const ScreenStore& screens)
{
    PictureScaler scaler(1600, 1200);
    std::vector<uint8_t> y(1600 * 1200), u(800 * 600), v(800 * 600);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {1600, 800, 800};
    double start = now_s();
    for (size_t i = 0; i < screens.size(); i++) scaler.convert(screens.shot(i).view(), planes, strides);
    return now_s() - start;
}

std::vector<uint64_t> picture_hashes(const std::string& path)
{
    std::vector<uint64_t> hashes;
    DecodedSound ignored;
    std::string error;
    decode_media(
        path, [&](const DecodedPicture& p) { hashes.push_back(picture_hash(p)); }, ignored, error);
    return hashes;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool long_run = true, check = true;
    std::string long_size = "320x240";
    std::vector<int> thread_counts;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--skip-long")) long_run = false;
        else if (!std::strcmp(argv[i], "--skip-check")) check = false;
        else if (!std::strcmp(argv[i], "--long-size") && i + 1 < argc) long_size = argv[++i];
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            for (char* t = std::strtok(argv[++i], ","); t; t = std::strtok(nullptr, ","))
                thread_counts.push_back(std::atoi(t));
    }
    std::string dir = std::filesystem::temp_directory_path() / ("zelm-record-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string song = dir + "/song3.flac", long_song = dir + "/song30.flac";
    write_song(song, 180);
    if (long_run) write_song(long_song, 1800);

    // The run's screens, every refresh of the recording's time line, kept in memory.
    WatchedScreens watched = WatchedRun({"--headless", "--input", song}, [](long) { return true; }).collect();
    const ScreenStore screens(watched.kept);
    watched.kept.clear();
    std::vector<float> sound = track_of(song, (int64_t)screens.size());
    std::printf("screens of the run: %zu (exit %d), %.0f MiB kept\n", screens.size(), watched.exit_code,
                (double)screens.size() * sizeof(ScreenSnapshot) / 1048576.0);
    std::fflush(stdout);

    for (int run = 1; run <= runs; run++) {
        RunFigures rec = run_zelm({"--headless", "--input", song, "--record", dir + "/out.mp4"});
        double convert_s = convert_screens(screens);
        Floor floor = encode_screens(screens, sound, dir + "/floor.mp4", 0);
        double bare_s = floor.wall_s - convert_s;
        Floor ready = encode_screens(screens, sound, dir + "/ready.mp4", 0, 1000);
        RunFigures plain = run_zelm({"--headless", "--input", song});
        std::printf(
            "run %d: record 3 min to 1600x1200 mp4 %.1f s (exit %d, peak RSS %ld MiB); encoder alone %.1f s with "
            "the conversion, %.1f s without (the conversion alone %.1f s, %.2f ms a picture): %+.1f %% / %+.1f %%\n",
            run, rec.wall_s, rec.code, rec.max_rss_kb / 1024, floor.wall_s, bare_s, convert_s,
            1000 * convert_s / (double)screens.size(), 100.0 * (rec.wall_s - floor.wall_s) / floor.wall_s,
            100.0 * (rec.wall_s - bare_s) / bare_s);
        std::printf(
            "run %d: encoder alone on pictures converted beforehand (1000 at a time, only the encoding timed) "
            "%.1f s: %+.1f %%\n",
            run, ready.wall_s, 100.0 * (rec.wall_s - ready.wall_s) / ready.wall_s);
        std::printf(
            "run %d: CPU seconds: record %.1f, encoder alone with the conversion %.1f: %+.1f %%; on converted "
            "pictures %.1f\n",
            run, rec.cpu_s, floor.cpu_s, 100.0 * (rec.cpu_s - floor.cpu_s) / floor.cpu_s, ready.cpu_s);
        std::printf("run %d: headless without --record %.2f s: %.0fx real time (exit %d)\n", run, plain.wall_s,
                    (180.0 + 4.0) / plain.wall_s, plain.code);
        std::fflush(stdout);
        if (run == 1 && check) {
            // The floor encodes the very pictures the render wrote.
            std::vector<uint64_t> a = picture_hashes(dir + "/out.mp4"), b = picture_hashes(dir + "/floor.mp4");
            std::printf("the floor's pictures are the render's: %s (%zu and %zu pictures)\n", a == b ? "yes" : "NO",
                        a.size(), b.size());
            std::fflush(stdout);
        }
    }
    for (int threads : thread_counts) {
        Floor f = encode_screens(screens, sound, dir + "/floor.mp4", threads);
        std::printf(
            "encoder alone with %d threads (0: the recorder's own choice): %.1f s, %.1f CPU s, its own peak RSS %ld "
            "MiB\n",
            threads, f.wall_s, f.cpu_s, f.rss_growth_kb / 1024);
        std::fflush(stdout);
    }
    if (long_run) {
        RunFigures a =
            run_zelm({"--headless", "--input", song, "--record", dir + "/long3.mp4", "--record-size", long_size});
        RunFigures b =
            run_zelm({"--headless", "--input", long_song, "--record", dir + "/long30.mp4", "--record-size", long_size});
        std::printf("peak RSS at %s: 3 min %ld MiB (%.0f s), 30 min %ld MiB (%.0f s): %+.1f %%\n", long_size.c_str(),
                    a.max_rss_kb / 1024, a.wall_s, b.max_rss_kb / 1024, b.wall_s,
                    100.0 * (double)(b.max_rss_kb - a.max_rss_kb) / (double)a.max_rss_kb);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
