// The command line as a user may type it: options and their numbers, a key
// script, a card setting. No crash, no undefined behaviour, and whatever is
// accepted is within its bounds.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/keys/key_script.h"
#include "host/run/options.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "host/run/card_option.h"

namespace {

void check(bool holds)
{
    if (!holds) __builtin_trap();
}

// Digits, or 0x and hexadecimal digits: nothing else may pass as a number.
bool looks_like_a_number(const std::string& t)
{
    size_t from = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') ? 2 : 0;
    if (from == t.size()) return false;
    for (size_t i = from; i < t.size(); i++)
        if (!(t[i] >= '0' && t[i] <= '9') && !(from && std::strchr("abcdefABCDEF", t[i]))) return false;
    return true;
}

void number(const std::string& text)
{
    try {
        uint64_t v = parse_number(text, 3, 1000000, "n");
        check(v >= 3 && v <= 1000000 && looks_like_a_number(text));
        bool hex = text.size() > 2 && text[1] != '\0' && (text[1] == 'x' || text[1] == 'X');
        check(std::stoull(text, nullptr, hex ? 16 : 10) == v);
    } catch (const OptionError&) {}
}

void card(const std::string& text)
{
    try {
        CardConfig c = parse_card_option(text);
        check(c.base >= 0x210 && c.base <= 0x280 && c.base % 16 == 0);
        check(c.irq >= 2 && c.irq <= 15 && c.irq != 8 && c.irq != 13);
        check(c.dma8 >= 0 && c.dma8 <= 3 && c.dma16 >= 5 && c.dma16 <= 7);
        check(text.find_first_of(" \t\n-+") == std::string::npos);
        unprobed_card_settings(c);
    } catch (const CardOptionError&) {}
}

// A script typed into a keyboard that a slow reader empties gives the same
// keys in the same order as one a fast reader empties: none is lost.
std::vector<int> typed(const std::string& text, uint32_t frames, int reads_a_pass)
{
    KeyScript script(text, frames);
    Keyboard k;
    std::vector<int> codes;
    auto read = [&](int n) {
        for (int c; n-- > 0 && (c = k.read()) >= 0;) codes.push_back(c);
    };
    script.at_start(k);
    for (uint32_t pass = 0; pass < 40; pass++) {
        script.pass_begins(pass, k);
        read(reads_a_pass);
    }
    for (script.feed(k); k.has_key(); script.feed(k)) read(1);
    return codes;
}

void keys(const std::string& text, uint32_t frames)
{
    try {
        check(typed(text, frames, 1) == typed(text, frames, 1000));
    } catch (const OptionError&) {}
}

void command_line(const std::string& text)
{
    std::vector<std::string> words{"zelm"};
    std::string word;
    for (char c : text) {
        if (c == '\0') words.push_back(word), word.clear();
        else word += c;
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (auto& w : words) argv.push_back(w.c_str());
    try {
        Options o = parse_options((int)argv.size(), argv.data());
        std::istringstream config(text);
        apply_config(o, config, "fuzz.conf");
        check(o.fps <= 10000 && o.scale >= 1 && o.scale <= 16 && o.dump_every >= 1);
        check(!o.frames || *o.frames >= 1);
        check(!o.memory || *o.memory <= DosHeap::max_bytes);
        card(o.card);
        keys(o.keys, o.frames.value_or(0));
    } catch (const OptionError&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    number(text);
    card(text);
    keys(text, size);
    command_line(text);
    return 0;
}
