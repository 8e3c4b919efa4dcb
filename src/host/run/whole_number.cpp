/*
 * Builds the value digit by digit and checks the bound before each step, so it cannot wrap even
 * when max is UINT64_MAX.
 */
#include "host/run/whole_number.h"

std::optional<uint64_t> parse_whole_number(std::string_view text, uint64_t max)
{
    unsigned radix = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        radix = 16;
    }
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = (unsigned)(c - '0');
        else if (radix == 16 && c >= 'a' && c <= 'f') digit = (unsigned)(c - 'a' + 10);
        else if (radix == 16 && c >= 'A' && c <= 'F') digit = (unsigned)(c - 'A' + 10);
        else return std::nullopt;
        // With max 255, 25 followed by 6 is refused, as 25 > (255 - 6) / 10 = 24. Testing digit >
        // max first keeps the subtraction from wrapping.
        if (digit > max || value > (max - digit) / radix) return std::nullopt;
        value = value * radix + digit;
    }
    return value;
}
