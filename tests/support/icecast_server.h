// An icecast2 server of the test's own on 127.0.0.1: a free port, a config
// and logs in a folder of the test's, ended by its process id. Sources send
// to source_url(mount) (ffmpeg's icecast:// output), listeners read
// listen_url(mount). As root it runs as Debian's icecast2 user, as it must.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class IcecastServer {
public:
    // Starts it; empty url() (and why() says so) when it cannot.
    explicit IcecastServer(const std::string& dir);
    ~IcecastServer();
    IcecastServer(const IcecastServer&) = delete;
    IcecastServer& operator=(const IcecastServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    int port() const { return port_; }
    std::string listen_url(const std::string& mount) const;
    std::string source_url(const std::string& mount) const;
    // True once `mount` has a source and plays, within `seconds`.
    bool wait_live(const std::string& mount, double seconds) const;

private:
    bool start(const std::string& dir);

    pid_t pid_ = -1;
    int port_ = 0;
    std::string why_;
};

// ffmpeg sending a sine of `hz` as mp3 at 128 kbit/s, in real time, to a
// mount; stop() (or the destructor) ends it by its process id.
class ToneSender {
public:
    ToneSender(const IcecastServer& server, const std::string& mount, int hz, const std::string& log);
    ~ToneSender() { stop(); }
    ToneSender(const ToneSender&) = delete;
    ToneSender& operator=(const ToneSender&) = delete;
    void stop();

private:
    pid_t pid_ = -1;
};
