/*
 * Copies text one byte or one whole UTF-8 character at a time and writes what is not printable as
 * \xNN. Both public functions run the same loop and differ only in whether a line feed passes. A
 * backslash in the input is copied as it is, so the result is for reading and cannot be turned
 * back into the bytes for certain.
 */
#include "host/run/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace {

void escaped(std::string& out, unsigned char byte)
{
    // Four characters and the closing zero: byte 0x1B becomes \x1b.
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

// The length of the UTF-8 sequence at `at` when it is a printable character,
// else 0 (a stray byte, a cut sequence, an overlong form, a C1 control).
size_t printable_sequence(std::string_view text, size_t at)
{
    unsigned char lead = (unsigned char)text[at];
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (lead >= 0xF5 || length == 0 || at + length > text.size()) return 0;
    // The mask leaves the lead byte's payload bits: for 0xC3 0xA9, 0xC3 & 0x1F is 3, and 3 << 6 |
    // 0x29 gives 0xE9.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    // Indexed by length, the smallest code that needs that many bytes: 0xE0 0x80 0x80 decodes to
    // 0, below 0x800, and is refused.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
    return code >= 0x80 && code < 0xA0 ? 0 : length;
}

std::string shown_keeping(std::string_view text, bool keep_line_feeds)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = (unsigned char)text[at];
        if (byte >= 0x20 && byte < 0x7F) {
            out += (char)byte;
            at++;
        } else if (byte == '\n' && keep_line_feeds) {
            out += '\n';
            at++;
        } else if (size_t length = byte >= 0x80 ? printable_sequence(text, at) : 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // One byte is used up, not the whole failed sequence, so the next byte is judged
            // afresh.
            escaped(out, byte);
            at++;
        }
    }
    return out;
}

}  // namespace

std::string shown(std::string_view text) { return shown_keeping(text, false); }
std::string shown_lines(std::string_view text) { return shown_keeping(text, true); }
