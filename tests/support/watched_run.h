// The program's own run, from inside: a child process runs it as zelm runs
// with these arguments, and reports the screen of every display refresh on
// the time line of a recording (frame 0 is the first refresh in graphics
// mode; it ends when the program leaves graphics). Each refresh comes back as
// a hash of what it shows; the refreshes `keep` picks come back whole.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/headless/screen_snapshot.h"

struct WatchedScreens {
    std::vector<uint64_t> hashes;         // one a frame
    std::map<long, ScreenSnapshot> kept;  // by frame number
    int exit_code = -1;
};

class WatchedRun {
public:
    // Starts the child; `keep` is asked in the child, frame by frame.
    WatchedRun(const std::vector<std::string>& args, std::function<bool(long)> keep = {});
    ~WatchedRun();
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;
    // Reads what the child reports until it ends (from any one thread).
    WatchedScreens collect();

private:
    pid_t pid_ = -1;
    int from_child_ = -1;
};

// One number for what a screen shows: its pixels, colours, border and screen-off bit.
uint64_t screen_hash(const Screen& screen);
