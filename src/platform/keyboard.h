// The BIOS keyboard buffer: 15 keys of (character, scan code); a key whose
// character is 0 is read as 0 and then its scan code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

// The codes of the keys the hosts put in, in one place.
struct BiosKey {
    uint8_t character, scan_code;
};
inline constexpr BiosKey key_escape{27, 0x01}, key_enter{13, 0x1C}, key_space{32, 0x39}, key_backspace{8, 0x0E},
    key_tab{9, 0x0F};

// F1..F12 have character 0 and these scan codes, plain and with each shift
// key (the BIOS takes Alt before Ctrl before Shift).
enum class FunctionShift { plain, shift, ctrl, alt };
inline constexpr uint8_t function_key_codes[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},  // plain
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},  // Shift
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},  // Ctrl
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},  // Alt
};
// The scan code of Fn, n 1..12.
inline uint8_t function_key_scan(int n, FunctionShift shift = FunctionShift::plain)
{
    return function_key_codes[(int)shift][n - 1];
}

class Keyboard {
public:
    static constexpr size_t capacity = 15;
    // False when the buffer is full and the key is lost, as on a real PC.
    bool push(uint8_t character, uint8_t scan_code = 0);
    bool push(BiosKey key) { return push(key.character, key.scan_code); }
    bool push_extended(uint8_t scan_code) { return push(0, scan_code); }
    bool has_key() const { return pending_scan_ >= 0 || !keys_.empty(); }
    // Next code as getch gives it; -1 when there is none.
    int read();
    void clear();

private:
    struct Key {
        uint8_t character, scan_code;
    };
    std::deque<Key> keys_;
    int pending_scan_ = -1;
};
