// Numbers typed on the command line: decimal, or hexadecimal after 0x, with
// nothing else around them (no sign, no spaces) and no octal.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// The value, or nothing when the text is not such a number or exceeds `max`.
std::optional<uint64_t> parse_whole_number(std::string_view text, uint64_t max = UINT64_MAX);
