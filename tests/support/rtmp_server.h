// An RTMP server of the test's own: Debian's nginx with its RTMP module, its
// config, logs and pid file in a folder of the test's, on a free port of
// 127.0.0.1. It can be stopped, frozen and started again on the same port,
// and a puller (ffmpeg) copies what it serves into a file.
#pragma once
#include <sys/types.h>

#include <string>

#include "support/free_port.h"

class RtmpServer {
public:
    explicit RtmpServer(const std::string& dir);
    ~RtmpServer();
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;

    // Whether it accepts connections; the reason when it did not start.
    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    std::string url(const std::string& name) const;
    // Waits up to timeout_s for `text` in the server's log (a player's "play: name='NAME'").
    bool wait_for_log(const std::string& text, double timeout_s) const;

    void stop();
    bool start();
    // SIGSTOP / SIGCONT: connections stay open but nothing is read.
    void freeze();
    void thaw();

private:
    bool launch();
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

// ffmpeg playing a stream (or, as an SRT listener, taking one) and copying
// it into a file of `format` as it comes; it gives up once nothing has come
// for `idle_s` seconds.
class StreamPuller {
public:
    StreamPuller(const std::string& url, const std::string& file, int idle_s = 5, const std::string& format = "flv");
    ~StreamPuller();
    StreamPuller(const StreamPuller&) = delete;
    StreamPuller& operator=(const StreamPuller&) = delete;
    // Ends the copy (as q does) so the file is whole; its exit code.
    int finish();

private:
    pid_t pid_ = -1;
};
