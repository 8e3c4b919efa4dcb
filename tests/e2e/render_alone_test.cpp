// A render from a file needs no window system and no sound server, so it
// talks to neither: with the addresses of an X server, a Wayland compositor
// and a sound server all naming sockets the test listens on, nothing connects.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "support/run_zelm.h"
#include "support/sound_file.h"

namespace {

// A listening Unix socket at a path, or in the abstract namespace when the
// name begins with '@' (where libxcb looks first).
class Listener {
public:
    explicit Listener(const std::string& name) : name_(name)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socklen_t length = sizeof(sa_family_t) + (socklen_t)name.size();
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = 0;
        else unlink(name.c_str());
        ok_ = fd_ >= 0 && bind(fd_, (sockaddr*)&address, length) == 0 && listen(fd_, 8) == 0;
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener()
    {
        if (fd_ >= 0) close(fd_);
        if (name_[0] != '@') unlink(name_.c_str());
    }
    bool ok() const { return ok_; }
    // Whether a client connected since the socket was made.
    bool connected()
    {
        int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        close(client);
        return true;
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int fd_ = -1;
    bool ok_ = false;
};

std::string write_song(const std::string& dir)
{
    std::vector<float> frames;
    for (int i = 0; i < 44100 * 2; i++) {
        float v = (float)(0.4 * std::sin(2 * M_PI * 220 * i / 44100.0));
        frames.push_back(v);
        frames.push_back(v);
    }
    std::string path = dir + "/song.wav";
    return write_sound_file(path, frames, SF_FORMAT_WAV | SF_FORMAT_PCM_16) ? path : "";
}

TEST(HeadlessRender, ConnectsToNeitherTheWindowSystemNorTheSoundServer)
{
    std::string dir = make_temp_dir("render-alone");
    std::string song = write_song(dir);
    ASSERT_FALSE(song.empty());
    // A display number nobody uses, on both of the sockets a client may try.
    int number = 5000 + (int)(getpid() % 4000);
    mkdir("/tmp/.X11-unix", 01777);
    std::string x_socket = "/tmp/.X11-unix/X" + std::to_string(number);
    ASSERT_FALSE(std::filesystem::exists(x_socket)) << x_socket;
    std::vector<std::unique_ptr<Listener>> servers;
    for (std::string name : {x_socket, "@" + x_socket, dir + "/wayland-0", dir + "/pulse.sock"}) {
        servers.push_back(std::make_unique<Listener>(name));
        ASSERT_TRUE(servers.back()->ok()) << name << ": " << std::strerror(errno);
    }

    RunResult r =
        run_program({"--headless", "--input", song, "--frames", "140", "--dump", dir + "/frames", "--dump-every", "70"},
                    "", ZELM_BINARY, "",
                    {"DISPLAY=:" + std::to_string(number), "XDG_RUNTIME_DIR=" + dir, "WAYLAND_DISPLAY=wayland-0",
                     "PULSE_SERVER=unix:" + dir + "/pulse.sock", "PULSE_RUNTIME_PATH=" + dir});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir + "/frames/frame-000139.png"));
    for (auto& s : servers) EXPECT_FALSE(s->connected()) << "the render connected to " << s->name();
}

}  // namespace
