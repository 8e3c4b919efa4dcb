/*
 * A helper thread waits one second on a condition variable and prints the notice unless the
 * destructor has set opened_ by then.
 */
#include "host/audio/pipe_wait.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "host/run/shown_text.h"

PipeWaitNotice::PipeWaitNotice(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    watch_ = std::thread([this, path] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers an opened_ set before this wait began, whose notify would otherwise
        // be lost, and spurious wake-ups.
        if (!done_.wait_for(lock, std::chrono::seconds(1), [this] { return opened_; }))
            std::fprintf(stderr, "zelm: waiting for a program to write into the pipe %s\n", shown(path).c_str());
    });
}

PipeWaitNotice::~PipeWaitNotice()
{
    if (!watch_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_ = true;
    }
    done_.notify_one();
    watch_.join();
}
