// The line on a terminal's standard error while a file is recorded:
// position, length, speed against real time, rewritten in place.
#pragma once
#include <cstdint>
#include <cstdio>

class ProgressLine {
public:
    // Shown only when `out` is a terminal and the length is known.
    ProgressLine(std::FILE* out, double length_s);
    void update(double position_s, double machine_s, bool now_anyway = false);
    void done();

private:
    std::FILE* out_;
    bool shown_;
    double length_s_;
    uint64_t started_us_, next_us_;
    bool printed_ = false;
    char line_[128] = {};
};
