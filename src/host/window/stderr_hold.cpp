#include "host/window/stderr_hold.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A library may end the process while it is held (Xlib's default error
// handler calls exit): what it said then is the one thing worth showing.
StderrHold* active_hold = nullptr;

void show_held_at_exit()
{
    if (!active_hold) return;
    std::string said = active_hold->release();
    std::fputs(said.c_str(), stderr);
}

}  // namespace

StderrHold::StderrHold()
{
    static bool hooked = (std::atexit(show_held_at_exit), true);
    (void)hooked;
    std::fflush(stderr);
    held_ = memfd_create("zelm-stderr", MFD_CLOEXEC);
    if (held_ < 0) return;
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(held_, 2) < 0) {
        if (saved_ >= 0) close(saved_);
        close(held_);
        saved_ = held_ = -1;
        return;
    }
    active_hold = this;
}

StderrHold::~StderrHold() { release(); }

std::string StderrHold::release()
{
    if (saved_ < 0) return "";
    if (active_hold == this) active_hold = nullptr;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        ssize_t n = pread(held_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
        at += n;
    }
    close(held_);
    held_ = -1;
    return text;
}
