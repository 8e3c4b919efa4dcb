// Keys the page hands over (browser key events and the on-page buttons),
// waiting for the next pump into the BIOS keyboard buffer.
#pragma once
#include <cstdint>
#include <deque>

class Keyboard;

class PageKeys {
public:
    void press(uint8_t character, uint8_t scan_code) { waiting_.push_back({character, scan_code}); }
    void pump(Keyboard& keyboard);
    bool empty() const { return waiting_.empty(); }

private:
    struct Key {
        uint8_t character, scan_code;
    };
    std::deque<Key> waiting_;
};
