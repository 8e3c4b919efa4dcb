// A sound server of a test's own, PulseAudio or PipeWire's pulse server, on a
// private socket: a null sink as the default output and its monitor as the
// default source.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "support/run_zelm.h"

inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (auto& e : env) putenv(strdup(e.c_str()));
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

inline void end_process(pid_t& pid, int sig = SIGTERM)
{
    if (pid <= 0) return;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Writes `seconds` of a 0.5 sine at `hz`, stereo at 44100 Hz.
inline bool write_tone(const std::string& path, double hz, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<float> samples((size_t)(seconds * 44100) * 2);
    for (size_t i = 0; i < samples.size() / 2; i++)
        samples[i * 2] = samples[i * 2 + 1] = (float)(0.5 * std::sin(2 * std::numbers::pi * hz * i / 44100));
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_writef_float(file, samples.data(), (sf_count_t)(samples.size() / 2));
    sf_close(file);
    return true;
}

// A sound server of the test's own: a null sink as the default output and its
// monitor as the default source. This process and its children find it
// through PULSE_SERVER.
class SoundServer {
public:
    static constexpr const char* sink = "zelm_null";

    // "pulseaudio", or "pipewire" (with its pulse server, its session manager
    // and the session bus that needs).
    explicit SoundServer(const std::string& kind) : kind_(kind)
    {
        dir_ = make_temp_dir(kind);
        std::filesystem::create_directories(dir_ + "/runtime");
        std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all);
        if (kind == "pulseaudio") start_pulseaudio();
        else start_pipewire();
        if (why_not_.empty() && !answers()) why_not_ = kind + " did not start: " + logs();
        if (why_not_.empty() && kind == "pipewire") make_null_sink();
        if (!why_not_.empty()) stop_all();
    }
    ~SoundServer()
    {
        stop_all();
        unsetenv("PULSE_SERVER");
        unsetenv("PULSE_RUNTIME_PATH");
    }

    bool running() const { return why_not_.empty(); }
    // Its programs are not on this machine (scripts/install-deps test brings them).
    bool not_installed() const { return not_installed_; }
    const std::string& why_not() const { return why_not_; }
    const std::vector<std::string>& env() const { return client_env_; }
    // As a crash would: no goodbye to the clients.
    void stop() { end_process(server_, SIGKILL); }
    // The server again after stop(), at the same address, with its null sink;
    // false (see why_not()) when it does not come back.
    bool restart()
    {
        if (kind_ == "pulseaudio") start_pulseaudio();
        else server_ = launch("pipewire-pulse", {"pipewire-pulse"}, server_env_);
        if (why_not_.empty() && !answers()) why_not_ = kind_ + " did not come back: " + logs();
        if (why_not_.empty() && kind_ == "pipewire") make_null_sink();
        return why_not_.empty();
    }

    // paplay of `seconds` of a 0.5 sine at `hz` into the null sink.
    pid_t play_tone(double hz, double seconds)
    {
        std::string path = dir_ + "/tone-" + std::to_string((int)hz) + ".wav";
        if (!write_tone(path, hz, seconds)) return -1;
        return spawn({"paplay", "--device=" + std::string(sink), path}, client_env_, dir_ + "/paplay.log");
    }

    // What `pactl ARGS` prints about this server.
    std::string pactl(const std::string& args) const
    {
        std::string command = "LC_ALL=C ";  // its words untranslated
        for (auto& e : client_env_) command += e + " ";
        std::string out;
        if (FILE* pipe = popen((command + "pactl " + args + " 2>&1").c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

private:
    // The servers inherit these too: PipeWire's puts its socket in PULSE_RUNTIME_PATH.
    void clients_find(const std::string& runtime)
    {
        std::filesystem::create_directories(runtime);
        client_env_ = {"PULSE_SERVER=unix:" + runtime + "/native", "PULSE_RUNTIME_PATH=" + runtime};
        setenv("PULSE_SERVER", ("unix:" + runtime + "/native").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
    }

    void start_pulseaudio()
    {
        std::ofstream(dir_ + "/server.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_ << "/runtime/native\n"
            << "load-module module-null-sink sink_name=" << sink << " sink_properties=device.description=Null_Output\n"
            << "set-default-sink " << sink << "\n"
            << "set-default-source " << sink << ".monitor\n";
        clients_find(dir_ + "/runtime");
        server_ =
            launch("pulseaudio", {"pulseaudio", "-n", "-F", dir_ + "/server.pa", "--daemonize=no",
                                  "--exit-idle-time=-1", "--disallow-exit", "--disable-shm=yes", "--use-pid-file=no"});
    }

    void start_pipewire()
    {
        std::string bus = "unix:path=" + dir_ + "/bus";
        std::vector<std::string> env = {"HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_ + "/runtime",
                                        "DBUS_SESSION_BUS_ADDRESS=" + bus};
        clients_find(dir_ + "/runtime/pulse");
        // The session manager's Bluetooth monitor asks logind for a seat and
        // ends the session manager where there is none (a container, a chroot,
        // CI); this server has no Bluetooth to monitor.
        std::string bluetooth = dir_ + "/.config/wireplumber/bluetooth.lua.d";
        std::filesystem::create_directories(bluetooth);
        std::ofstream(bluetooth + "/51-zelm-test.lua") << "bluez_monitor.enabled = false\n";
        // The session manager needs a session bus; the pulse server needs both.
        helpers_.push_back(launch("dbus-daemon", {"dbus-daemon", "--session", "--nofork", "--address=" + bus}, env));
        wait_for_file(dir_ + "/bus");
        helpers_.push_back(launch("pipewire", {"pipewire"}, env));
        wait_for_file(dir_ + "/runtime/pipewire-0");
        helpers_.push_back(launch("wireplumber", {"wireplumber"}, env));
        server_env_ = env;
        server_ = launch("pipewire-pulse", {"pipewire-pulse"}, env);
    }

    pid_t launch(const std::string& name, const std::vector<std::string>& argv, std::vector<std::string> env = {})
    {
        if (!why_not_.empty()) return -1;
        if (!on_path(argv[0])) {
            why_not_ = argv[0] + " is not installed";
            not_installed_ = true;
            return -1;
        }
        if (env.empty()) env.push_back("HOME=" + dir_);
        logs_.push_back(dir_ + "/" + name + ".log");
        return spawn(argv, env, logs_.back());
    }

    static bool on_path(const std::string& tool)
    {
        return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
    }
    static void wait_for_file(const std::string& path)
    {
        for (int i = 0; i < 200 && !std::filesystem::exists(path); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    bool answers()
    {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             std::chrono::steady_clock::now() < deadline;) {
            if (pactl("info").find("Server Name") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // PipeWire's pulse server starts with no sink of ours.
    void make_null_sink()
    {
        std::string env;
        for (auto& e : client_env_) env += e + " ";
        std::string pactl = env + "pactl >> " + dir_ + "/pactl.log 2>&1 ";
        bool ok = std::system((pactl + "load-module module-null-sink sink_name=" + sink +
                               " sink_properties=device.description=Null_Output")
                                  .c_str()) == 0;
        // The session manager names the defaults once it has seen the sink.
        for (int i = 0; ok && i < 100; i++) {
            if (std::system(
                    (pactl + "set-default-sink " + sink + " && " + pactl + "set-default-source " + sink + ".monitor")
                        .c_str()) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        why_not_ = "pipewire took no null sink: " + read_file(dir_ + "/pactl.log") + logs();
    }

    std::string logs()
    {
        std::string text;
        for (auto& log : logs_) text += log + ":\n" + read_file(log);
        return text;
    }
    void stop_all()
    {
        stop();
        for (auto p = helpers_.rbegin(); p != helpers_.rend(); ++p) end_process(*p, SIGTERM);
        helpers_.clear();
    }

    std::string kind_, dir_, why_not_;
    std::vector<std::string> server_env_;
    bool not_installed_ = false;
    std::vector<std::string> client_env_, logs_;
    pid_t server_ = -1;
    std::vector<pid_t> helpers_;
};
