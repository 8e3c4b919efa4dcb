/*
 * Points descriptor 2 at a file in memory until release() restores the old one and returns the
 * text written meanwhile.
 */
#include "host/stderr_hold.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

StderrHold::StderrHold()
{
    std::fflush(stderr);
    held_ = memfd_create("zelm-stderr", MFD_CLOEXEC);
    if (held_ < 0) return;
    // The copy is numbered 3 or higher, so it cannot take the place of a closed standard stream.
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || dup2(held_, 2) < 0) {
        if (saved_ >= 0) close(saved_);
        close(held_);
        saved_ = held_ = -1;
    }
}

StderrHold::~StderrHold() { release(); }

std::string StderrHold::release()
{
    // Nothing is held: a second call, or the destructor after release(), ends here.
    if (saved_ < 0) return "";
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
