// A headless run of an audio file ends by itself once the file has been
// heard: after the source's last samples the card has to fill the block they
// are in and the next one (the driver's double buffer) before the picture can
// show them, and a pass has to draw them; then Escape goes in. A card that
// stops interrupting ends the run a second after the file's end.
#pragma once
#include <cstdint>

class AudioSource;
class Machine;
class SoundBlaster;

class InputEnd {
public:
    static constexpr uint64_t blocks_after = 3;
    static constexpr uint64_t longest_wait_us = 1000000;

    // `card`: the machine's card, nullptr when it has none.
    InputEnd(const AudioSource& source, Machine& machine, const SoundBlaster* card);
    // True once the end has reached the screen.
    bool heard();

private:
    const AudioSource& source_;
    Machine& machine_;
    const SoundBlaster* card_;
    bool ended_ = false;
    uint64_t end_us_ = 0, end_blocks_ = 0;
};
