// Libraries we start (SDL, Wayland, ALSA, Mesa) write their own remarks about
// the environment straight to standard error. A hold keeps them from the
// user's terminal while a library starts: the caller shows them only when the
// step failed and they may explain why.
#pragma once
#include <string>

class StderrHold {
public:
    StderrHold();
    ~StderrHold();
    StderrHold(const StderrHold&) = delete;
    StderrHold& operator=(const StderrHold&) = delete;

    // Gives standard error back; returns what was written meanwhile.
    std::string release();

private:
    int saved_ = -1;
    int held_ = -1;
};
