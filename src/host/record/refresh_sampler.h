// Which video frames each display refresh gives. At the display's own rate
// each refresh is one frame; at another rate every frame time shows the
// picture of the latest refresh at or before it, so a refresh gives none,
// one or several frames. Either way a frame stands for a fixed span of
// machine time.
#pragma once
#include <cstdint>

class RefreshSampler {
public:
    explicit RefreshSampler(unsigned fps);  // 0: the display's own rate

    // A frame number counts tick_num / tick_den seconds.
    int tick_num() const;
    int tick_den() const;
    unsigned frames_a_second() const;  // rounded

    struct Span {
        int64_t first;
        unsigned count;
    };
    // The frames shown by the refresh `index` refreshes after the recording's first.
    Span frames_for(uint64_t index) const;
    // Microseconds from the recording's start to the start of frame n.
    uint64_t frame_start_us(int64_t n) const;

private:
    int64_t first_frame_at_or_after(uint64_t index) const;
    unsigned fps_;
};
