// Opening a named pipe waits until a writer opens it, which may be never:
// after a second of that, one line on standard error says what the start is
// waiting for.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class PipeWaitNotice {
public:
    // Does nothing unless `path` is a named pipe.
    explicit PipeWaitNotice(const std::string& path);
    ~PipeWaitNotice();
    PipeWaitNotice(const PipeWaitNotice&) = delete;
    PipeWaitNotice& operator=(const PipeWaitNotice&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool opened_ = false;
    std::thread watch_;
};
