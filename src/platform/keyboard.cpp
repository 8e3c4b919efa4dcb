/*
 * Queues keys and hands them out one code per read, keeping back the scan code of a character-0
 * key for the following call.
 */
#include "platform/keyboard.h"

bool Keyboard::push(uint8_t character, uint8_t scan_code)
{
    if (keys_.size() >= capacity) return false;
    keys_.push_back({character, scan_code});
    return true;
}

int Keyboard::read()
{
    // A held scan code goes out before any queued key: push(0, 0x3B) is read as 0, then 0x3B.
    if (pending_scan_ >= 0) {
        int code = pending_scan_;
        pending_scan_ = -1;
        return code;
    }
    if (keys_.empty()) return -1;
    Key key = keys_.front();
    keys_.pop_front();
    if (key.character == 0) pending_scan_ = key.scan_code;
    return key.character;
}

void Keyboard::clear()
{
    keys_.clear();
    pending_scan_ = -1;
}
