// The bytes a terminal sends, decoded into keys: every byte is used once the
// input is final, and bytes that arrive in two reads give the keys that one
// read of them gives.
#include <string>
#include <vector>

#include "host/keys/terminal_keys.h"
#include "platform/keyboard.h"

namespace {

void check(bool holds)
{
    if (!holds) __builtin_trap();
}

std::vector<int> drain(Keyboard& k)
{
    std::vector<int> codes;
    for (int c; (c = k.read()) >= 0;) codes.push_back(c);
    return codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    size_t split = data[0];
    std::string bytes((const char*)data + 1, size - 1);

    Keyboard k;
    check(decode_terminal_bytes(bytes, true, k) == bytes.size());
    drain(k);

    // Fifteen bytes make at most fifteen keys, all of which the buffer holds.
    if (bytes.size() > Keyboard::capacity) return 0;
    split %= bytes.size() + 1;
    std::vector<int> whole = (decode_terminal_bytes(bytes, true, k), drain(k));
    std::string first = bytes.substr(0, split);
    size_t used = decode_terminal_bytes(first, false, k);
    check(used <= first.size());
    std::vector<int> parts = drain(k);
    std::string rest = first.substr(used) + bytes.substr(split);
    check(decode_terminal_bytes(rest, true, k) == rest.size());
    for (int c : drain(k)) parts.push_back(c);
    check(parts == whole);
    return 0;
}
