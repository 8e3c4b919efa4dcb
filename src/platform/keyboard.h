// The BIOS keyboard buffer: 15 keys of (character, scan code); a key whose
// character is 0 is read as 0 and then its scan code.
#pragma once
#include <cstdint>
#include <cstddef>
#include <deque>

class Keyboard {
public:
    static constexpr size_t capacity = 15;
    // False when the buffer is full and the key is lost, as on a real PC.
    bool push(uint8_t character, uint8_t scan_code = 0);
    bool push_extended(uint8_t scan_code) { return push(0, scan_code); }
    bool has_key() const { return pending_scan_ >= 0 || !keys_.empty(); }
    bool empty_buffer() const { return keys_.empty(); }
    // Next code as getch gives it; -1 when there is none.
    int read();
    void clear();

private:
    struct Key { uint8_t character, scan_code; };
    std::deque<Key> keys_;
    int pending_scan_ = -1;
};
