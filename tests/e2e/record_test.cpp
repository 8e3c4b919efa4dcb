// --record as a user meets it: a song becomes a video that ends by itself,
// the same input gives the same pictures, every container plays, and a file
// that cannot be written is a clear error that keeps what was written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "support/decoded_media.h"
#include "support/run_zelm.h"
#include "support/xvfb.h"

namespace {

constexpr double frame_s = 14267e-6;

// A tone under a click every half second, and one last click 0.2 s before the end.
std::string write_song(const std::string& path, double seconds, std::vector<double>* clicks = nullptr)
{
    const int rate = 44100;
    std::vector<double> at;
    for (double t = 0.5; t < seconds - 0.6; t += 0.5) at.push_back(t);
    at.push_back(seconds - 0.2);
    std::vector<float> frames((size_t)(seconds * rate) * 2);
    for (size_t i = 0; i < frames.size() / 2; i++) {
        double t = (double)i / rate;
        frames[i * 2] = frames[i * 2 + 1] = (float)(0.1 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    for (double c : at)
        for (size_t i = 0; i < 2000; i++) {
            size_t k = (size_t)std::llround(c * rate) + i;
            if (k * 2 < frames.size())
                frames[k * 2] = frames[k * 2 + 1] =
                    (float)(0.9 * std::cos(2 * std::numbers::pi * 86 * (double)i / rate));
        }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, frames.data(), (sf_count_t)(frames.size() / 2));
    sf_close(file);
    if (clicks) *clicks = at;
    return path;
}

std::string ffprobe(const std::string& path, const std::string& entries)
{
    RunResult r =
        run_program({"-v", "error", "-show_entries", entries, "-of", "csv=p=0", path}, "", "/usr/bin/ffprobe");
    return r.out;
}

struct Video {
    std::vector<double> times;
    std::vector<uint64_t> hashes;
    DecodedSound sound;
};

Video decode(const std::string& path)
{
    Video v;
    std::string error;
    EXPECT_TRUE(decode_media(
        path, [&](const DecodedPicture& p) { v.times.push_back(p.time_s), v.hashes.push_back(picture_hash(p)); },
        v.sound, error))
        << error;
    return v;
}

// The first loud sample of the track, and the loud starts after it.
std::vector<double> loud_starts(const DecodedSound& s)
{
    std::vector<double> found;
    double last = -1e9;
    for (size_t i = 0; i < s.frames(); i++) {
        if (std::fabs(s.samples[i * (size_t)s.channels]) < 0.5f) continue;
        double t = s.start_s + (double)i / s.rate;
        if (t - last > 0.3) found.push_back(t);
        last = t;
    }
    return found;
}

TEST(Record, ASongBecomesAVideoAtTheDisplaysRateThatEndsByItself)
{
    std::string dir = make_temp_dir("record-song");
    std::vector<double> clicks;
    std::string song = write_song(dir + "/song.flac", 6.0, &clicks);
    RunResult r = run_program({"--headless", "--input", song, "--record", dir + "/out.mp4", "--stats"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("stats: recorded frames"), std::string::npos);
    EXPECT_NE(r.err.find(", repeated 0\n"), std::string::npos) << "headless, the system waits for the encoder";
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when stderr is no terminal";

    EXPECT_EQ(ffprobe(dir + "/out.mp4", "stream=codec_name,width,height,r_frame_rate:stream_tags="),
              "h264,1600,1200,1000000/14267\naac,0/0\n");
    std::string durations = ffprobe(dir + "/out.mp4", "stream=duration");
    double video_s = 0, audio_s = 0;
    ASSERT_EQ(std::sscanf(durations.c_str(), "%lf\n%lf", &video_s, &audio_s), 2) << durations;
    EXPECT_NEAR(audio_s, video_s, frame_s);

    // The whole song after the intro's silence: every click where the song has it.
    Video v = decode(dir + "/out.mp4");
    std::vector<double> heard = loud_starts(v.sound);
    ASSERT_EQ(heard.size(), clicks.size());
    double intro = heard[0] - clicks[0];
    EXPECT_GT(intro, 3.0);
    for (size_t i = 0; i < heard.size(); i++) EXPECT_NEAR(heard[i] - intro, clicks[i], 0.001) << "click " << i;
    // It ends shortly after the song: the last click has been seen, not much more.
    EXPECT_GT(video_s, intro + 6.0);
    EXPECT_LT(video_s, intro + 6.0 + 0.3);
}

// Two renders of one input: the same pictures, frame for frame; and every
// container with its codecs.
TEST(Record, TheSameInputGivesTheSamePicturesInEveryContainer)
{
    std::string dir = make_temp_dir("record-same");
    std::string song = write_song(dir + "/song.flac", 3.0);
    // clang-format off
    struct Case {
        const char* file;
        const char* codecs;
    } cases[] = {{"a.mp4", "h264\naac\n"}, {"b.mp4", "h264\naac\n"}, {"c.mkv", "h264\nflac\n"}, {"d.webm", "vp9\nopus\n"}};
    // clang-format on
    for (auto& c : cases) {
        RunResult r = run_program({"--headless", "--input", song, "--record", dir + "/" + c.file, "--record-size",
                                   "320x240", "--keys", "F4@10 F9@100 Alt+F2@200"});
        ASSERT_EQ(r.exit_code, 0) << c.file << ": " << r.err;
        EXPECT_EQ(ffprobe(dir + "/" + c.file, "stream=codec_name"), c.codecs) << c.file;
    }
    Video a = decode(dir + "/a.mp4"), b = decode(dir + "/b.mp4"), mkv = decode(dir + "/c.mkv");
    ASSERT_GT(a.hashes.size(), 400u);
    EXPECT_EQ(a.hashes, b.hashes);
    EXPECT_EQ(a.hashes, mkv.hashes) << "the same encoder settings in mkv";
    EXPECT_EQ(a.times, b.times);
}

// Another size and rate: letterboxed to 16:9, a frame every 1/60 s, the
// picture of the latest refresh in each.
TEST(Record, AnotherSizeAndFrameRate)
{
    std::string dir = make_temp_dir("record-size");
    std::string song = write_song(dir + "/song.flac", 2.0);
    RunResult r = run_program({"--headless", "--input", song, "--record", dir + "/out.mkv", "--record-size", "640x360",
                               "--record-fps", "60"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ffprobe(dir + "/out.mkv", "stream=width,height,r_frame_rate"), "640,360,60/1\n0/0\n");
    Video v = decode(dir + "/out.mkv");
    ASSERT_GT(v.times.size(), 300u);
    for (size_t i = 0; i < v.times.size(); i++) ASSERT_NEAR(v.times[i], (double)i / 60, 1e-3) << i;
    EXPECT_NEAR((double)v.sound.frames() / v.sound.rate, (double)v.times.size() / 60, 1.0 / 60);
}

// In a window the recording runs in real time beside the display: every
// refresh is a frame of the file, taken or (if the encoder was behind)
// repeated, and the sound lasts as long as the pictures.
TEST(Record, InAWindowTheRecordingRunsInRealTime)
{
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::string dir = make_temp_dir("record-window");
    RunResult r = run_program({"--input", "tone=440", "--record", dir + "/out.mp4", "--record-size", "320x240",
                               "--frames", "300", "--stats", "--keys", "Esc@start Esc@start Esc@start"},
                              "", ZELM_BINARY, "", {"DISPLAY=" + x.display()}, 60);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    unsigned long long recorded = 0, repeated = 0;
    ASSERT_EQ(std::sscanf(r.err.substr(r.err.find("stats: recorded")).c_str(),
                          "stats: recorded frames %llu, repeated %llu", &recorded, &repeated),
              2)
        << r.err;
    Video v = decode(dir + "/out.mp4");
    ASSERT_EQ(v.times.size(), recorded);
    for (size_t i = 1; i < v.times.size(); i++) {
        double steps = (v.times[i] - v.times[i - 1]) / frame_s;
        ASSERT_NEAR(steps, std::round(steps), 0.1) << "frame " << i;
        ASSERT_GE(std::round(steps), 1.0) << "frame " << i;
    }
    EXPECT_LE((v.times.back() + frame_s) / frame_s, (double)(recorded + repeated) + 0.1);
    std::string durations = ffprobe(dir + "/out.mp4", "stream=duration");
    double video_s = 0, audio_s = 0;
    ASSERT_EQ(std::sscanf(durations.c_str(), "%lf\n%lf", &video_s, &audio_s), 2) << durations;
    EXPECT_NEAR(audio_s, (double)(recorded + repeated) * frame_s, frame_s);
    EXPECT_GT(audio_s, 4.0);
}

// A bad file name, a folder that is not there, a disk already full: a clear
// error before anything runs, exit code 2.
TEST(Record, AFileThatCannotBeWrittenIsAClearErrorAtStart)
{
    std::string dir = make_temp_dir("record-errors");
    std::filesystem::create_symlink("/dev/full", dir + "/full.mp4");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--record", dir + "/out.avi"}, "zelm: --record: " /* path */},
        {{"--record", dir + "/none/out.mp4"}, "No such file or directory"},
        {{"--record", dir + "/out.mp4", "--record-size", "321x240"}, "--record-size needs WxH with even numbers"},
        {{"--record", dir + "/out.mp4", "--record-fps", "0"}, "--record-fps must lie between 1 and 240"},
        {{"--record", dir + "/full.mp4"}, "No space left on device"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--input", "silence", "--frames", "50"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_program(args);
        EXPECT_EQ(r.exit_code, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("find_sb"), std::string::npos) << "nothing ran: " << c.says;
    }
    EXPECT_NE(run_program({"--record", dir + "/out.avi"}).err.find("must end in .mp4, .mkv or .webm"),
              std::string::npos);
}

// A program copied without its recording module says where it looked for it
// and what to copy; the run does not start.
TEST(Record, WithoutItsModuleTheLineSaysWhereItLookedAndWhatToCopy)
{
    std::string dir = make_temp_dir("record-no-module");
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::copy_file(ZELM_BINARY, dir + "/bin/zelm");
    RunResult r = run_program({"--headless", "--input", "silence", "--frames", "5", "--record", dir + "/out.mp4"}, "",
                              dir + "/bin/zelm");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"zelm: cannot record: zelm-media.so is neither in " + dir +
                                                        "/bin nor in " + dir +
                                                        "/lib/zelm; copy zelm-media.so from the build folder beside "
                                                        "the program, or install zelm (cmake --install)"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.mp4"));
}

// The disk fills up in the middle of a song (here: a file size limit, which
// would end the process with SIGXFSZ unless ignored): the error is said once,
// the run ends, and the file plays up to where it got, under its name.
TEST(Record, AFullDiskMidRunLeavesAFileThatPlaysUpToThere)
{
    std::string dir = make_temp_dir("record-full");
    std::string song = write_song(dir + "/song.flac", 20.0);
    for (const char* name : {"out.mkv", "out.mp4"}) {
        SCOPED_TRACE(name);
        std::string out = dir + "/" + name;
        std::string command = "ulimit -f 600; exec " + std::string(ZELM_BINARY) + " --headless --input " + song +
                              " --record " + out + " --record-size 320x240";
        RunResult r = run_program({"-c", command}, "", "/bin/bash");
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("cannot write " + out + ": File too large; the recording stops at"), std::string::npos)
            << r.err;
        Video v = decode(out);
        ASSERT_GT(v.times.size(), 140u) << "a few seconds were written";
        for (size_t i = 1; i < v.times.size(); i++) ASSERT_NEAR(v.times[i] - v.times[i - 1], frame_s, 1e-3);
        EXPECT_LT(v.times.back(), 20.0);
        EXPECT_GT(v.sound.frames(), 0u);
        EXPECT_FALSE(std::filesystem::exists(out + ".part"));
    }
}

// `ffmpeg -v error` reading the whole file: what it says is wrong with it.
std::string what_ffmpeg_says(const std::string& path)
{
    RunResult r = run_program({"-v", "error", "-i", path, "-f", "null", "-"}, "", "/usr/bin/ffmpeg");
    return r.exit_code == 0 ? r.err : "exit " + std::to_string(r.exit_code) + ": " + r.err;
}

// The recording is in place under its name, whole, and no part is left beside it.
void expect_finished_recording(const std::string& out)
{
    EXPECT_EQ(what_ffmpeg_says(out), "");
    std::string durations = ffprobe(out, "stream=duration");
    double video_s = 0, audio_s = 0;
    ASSERT_EQ(std::sscanf(durations.c_str(), "%lf\n%lf", &video_s, &audio_s), 2) << durations;
    EXPECT_GT(video_s, 1.0);
    EXPECT_NEAR(audio_s, video_s, frame_s);
    for (auto& entry : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// Ctrl+C, SIGTERM, a closed terminal's SIGHUP and Ctrl+\'s SIGQUIT during a
// recording of a source without an end: the run ends as Escape does, the file
// is closed properly under its name, and the exit code says which signal
// ended it (128 + its number), so that a script can tell the recording was cut.
TEST(Record, EachStopSignalEndsTheRunClosesTheFileAndExits128PlusItsNumber)
{
    std::string dir = make_temp_dir("record-signals");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        std::string out = dir + "/out-" + std::to_string(sig) + ".mp4";
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            signal(sig, SIG_DFL);  // as a terminal's foreground job has it
            execl(ZELM_BINARY, ZELM_BINARY, "--headless", "--input", "tone=440", "--record", out.c_str(),
                  "--record-size", "320x240", (char*)nullptr);
            _exit(127);
        }
        // Wait until the recording has written some seconds (the intro is 4).
        std::string part = out + ".part";
        for (int i = 0; i < 200 && (!std::filesystem::exists(part) || std::filesystem::file_size(part) < 200000); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        expect_finished_recording(out);
    }
}

// A run that fails before it records anything leaves a file of the name as
// it was, byte for byte, and no part beside it; a recording that exists
// takes the name.
TEST(Record, AnExistingFileIsReplacedOnlyByARecordingThatExists)
{
    std::string dir = make_temp_dir("record-keep");
    std::string out = dir + "/out.mp4";
    std::string old(300000, '\0');
    for (size_t i = 0; i < old.size(); i++) old[i] = (char)(i * 7919 % 251);
    std::ofstream(out, std::ios::binary) << old;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {"no window opens", {"MUTE"}, {"DISPLAY=:9999", "WAYLAND_DISPLAY=zelm-none"}},
        {"a headless run's monitor without a sound server",
         {"--headless"},
         {"PULSE_SERVER=unix:" + dir + "/none", "XDG_RUNTIME_DIR=" + dir + "/none"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--record", out, "--record-size", "320x240"});
        RunResult r = run_program(args, "", ZELM_BINARY, "", c.env, 20);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_TRUE(read_file(out) == old) << "the old file was changed";
        EXPECT_FALSE(std::filesystem::exists(out + ".part"));
    }
    RunResult r = run_program(
        {"--headless", "--input", "tone=440", "--frames", "400", "--record", out, "--record-size", "320x240"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    expect_finished_recording(out);
    // Through a link that names no file yet: the link stays, the file it names is the recording.
    std::filesystem::remove(out);
    std::filesystem::create_symlink("out.mp4", dir + "/link.mp4");
    r = run_program({"--headless", "--input", "tone=440", "--frames", "400", "--record", dir + "/link.mp4",
                     "--record-size", "320x240"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.mp4"));
    expect_finished_recording(out);
}

// Two runs recording to one name at once, each its own sound: each writes
// its own part, and the one that ends last leaves its whole file under the
// name. (Which writes where when is the scheduler's: three rounds.)
TEST(Record, TwoRunsRecordingToOneNameLeaveOnePlayableFile)
{
    std::string dir = make_temp_dir("record-two");
    std::string out = dir + "/same.mp4";
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pids[2];
        for (int i = 0; i < 2; i++) {
            pids[i] = fork();
            if (pids[i] == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execl(ZELM_BINARY, ZELM_BINARY, "--headless", "--input", i ? "tone=660" : "tone=440", "--frames", "400",
                      "--record", out.c_str(), "--record-size", "320x240", (char*)nullptr);
                _exit(127);
            }
        }
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        expect_finished_recording(out);
        std::filesystem::remove(out);
    }
}

// Without --record too, a headless file render ends once the file has reached
// the screen, with its last picture dumped.
TEST(Record, AHeadlessFileRenderWithDumpsEndsByItself)
{
    std::string dir = make_temp_dir("record-dump-end");
    std::string song = write_song(dir + "/song.flac", 2.0);
    RunResult r =
        run_program({"--headless", "--input", song, "--dump", dir + "/frames", "--dump-every", "100000", "--stats"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    unsigned passes = 0;
    double loop_start = 0;
    ASSERT_EQ(std::sscanf(r.err.substr(r.err.find("stats: passes ")).c_str(), "stats: passes %u", &passes), 1);
    ASSERT_EQ(std::sscanf(r.err.substr(r.err.find("stats: loop started")).c_str(),
                          "stats: loop started at machine second %lf", &loop_start),
              1);
    char last[64];
    std::snprintf(last, sizeof last, "/frames/frame-%06u.png", passes - 1);
    EXPECT_TRUE(std::filesystem::exists(dir + last)) << last;
    EXPECT_GT(passes, 2.0 * 40) << "the song was heard to its end";
}

}  // namespace
