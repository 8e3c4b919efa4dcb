/*
 * Parses a script of KEY@FRAME words into keys_ and plays it to the keyboard by pass. at_start and
 * pass_begins copy the keys now due into the queue held_, and feed pushes from its front. Keys
 * that find no room stay queued until a later call feeds them.
 */
#include "host/key_script.h"

#include <sstream>

#include "host/options.h"
#include "platform/keyboard.h"

bool parse_key_name(const std::string& name, uint8_t& character, uint8_t& scan_code)
{
    static const uint8_t f_keys[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
    static const uint8_t alt_f_keys[12] = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};
    // Cleared first, so a single character leaves the scan code 0, and a function key the
    // character 0.
    character = 0;
    scan_code = 0;
    if (name.size() == 1) {
        character = (uint8_t)name[0];
        return true;
    }
    if (name == "Space") { character = 32; scan_code = 0x39; return true; }
    if (name == "Esc") { character = 27; scan_code = 0x01; return true; }
    if (name == "Enter") { character = 13; scan_code = 0x1C; return true; }
    bool alt = name.rfind("Alt+", 0) == 0;
    std::string f = alt ? name.substr(4) : name;
    // F1..F12: one or two decimal digits, no leading zero.
    if ((f.size() == 2 || f.size() == 3) && f[0] == 'F') {
        int n = 0;
        for (size_t i = 1; i < f.size(); i++) {
            if (f[i] < '0' || f[i] > '9') return false;
            n = n * 10 + (f[i] - '0');
        }
        // F10 gives n = 10 and so f_keys[9], 0x44; F0, F05 and F13 are refused.
        if (n < 1 || n > 12 || f[1] == '0') return false;
        scan_code = alt ? alt_f_keys[n - 1] : f_keys[n - 1];
        return true;
    }
    return false;
}

KeyScript::KeyScript(const std::string& script, std::optional<uint32_t> frames) : frames_(frames)
{
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        // The last @ splits the word, so @@5 is the key @ at pass 5.
        auto at = word.rfind('@');
        if (at == std::string::npos || at == 0 || at + 1 == word.size())
            throw OptionError("--keys: '" + word + "' is not KEY@FRAME");
        ScriptedKey key{};
        if (!parse_key_name(word.substr(0, at), key.character, key.scan_code))
            throw OptionError("--keys: unknown key '" + word.substr(0, at) + "'");
        std::string when = word.substr(at + 1);
        // Signed 64 bits hold every 32-bit pass beside the -1 that stands for start.
        key.pass = when == "start" ? -1 : (int64_t)parse_number(when, 0, 0xFFFFFFFFull, "--keys frame");
        keys_.push_back(key);
    }
}

void KeyScript::at_start(Keyboard& keyboard)
{
    for (const ScriptedKey& key : keys_)
        if (key.pass < 0) held_.push_back(key);
    feed(keyboard);
}

void KeyScript::pass_begins(uint32_t pass, Keyboard& keyboard)
{
    for (const ScriptedKey& key : keys_)
        if (key.pass == (int64_t)pass) held_.push_back(key);
    // Passes count from 0: with frames_ at 10, Escape is queued as pass 9 begins, behind that
    // pass's scripted keys.
    if (frames_ && pass + 1 == *frames_) held_.push_back({pass, 27, 0x01});
    feed(keyboard);
}

// A refused push leaves its key at the front, so the order holds across calls.
void KeyScript::feed(Keyboard& keyboard)
{
    while (!held_.empty() && keyboard.push(held_.front().character, held_.front().scan_code)) held_.pop_front();
}
