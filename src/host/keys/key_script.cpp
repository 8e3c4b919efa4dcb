/*
 * Reads KEY@FRAME words once, in the constructor, and releases them as the passes come. A key goes
 * from keys_ to the queue held_ when its pass begins, or at_start for those marked start, and feed
 * moves it on to the keyboard when there is room. The pass must match exactly, so pass_begins has
 * to be called for each pass in turn.
 */
#include "host/keys/key_script.h"

#include <sstream>

#include "host/run/options.h"
#include "platform/keyboard.h"

bool parse_key_name(const std::string& name, uint8_t& character, uint8_t& scan_code)
{
    character = 0;
    scan_code = 0;
    if (name.size() == 1) {
        character = (uint8_t)name[0];
        return true;
    }
    for (auto [key_name, key] : {std::pair{"Space", key_space}, {"Esc", key_escape}, {"Enter", key_enter}}) {
        if (name != key_name) continue;
        character = key.character;
        scan_code = key.scan_code;
        return true;
    }
    // Alt is taken off here, after the named keys, so it combines with F1 to F12 alone: Alt+F5 is
    // read, Alt+Space is refused.
    bool alt = name.rfind("Alt+", 0) == 0;
    std::string f = alt ? name.substr(4) : name;
    // F1..F12: one or two decimal digits, no leading zero.
    if ((f.size() == 2 || f.size() == 3) && f[0] == 'F') {
        int n = 0;
        for (size_t i = 1; i < f.size(); i++) {
            if (f[i] < '0' || f[i] > '9') return false;
            n = n * 10 + (f[i] - '0');
        }
        // F12 gives n = 12 and passes; F0, F05 and F13 do not.
        if (n < 1 || n > 12 || f[1] == '0') return false;
        scan_code = function_key_scan(n, alt ? FunctionShift::alt : FunctionShift::plain);
        return true;
    }
    return false;
}

KeyScript::KeyScript(const std::string& script, std::optional<uint32_t> frames) : frames_(frames)
{
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        auto at = word.rfind('@');
        // Refuses a word with no @, with no key before it (@5) or with no frame after it (a@).
        if (at == std::string::npos || at == 0 || at + 1 == word.size())
            throw OptionError("--keys: '" + word + "' is not KEY@FRAME");
        ScriptedKey key{};
        if (!parse_key_name(word.substr(0, at), key.character, key.scan_code))
            throw OptionError("--keys: unknown key '" + word.substr(0, at) + "'");
        std::string when = word.substr(at + 1);
        // Start becomes -1, which pass_begins can never match, as its pass is unsigned before it
        // is widened.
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
    // With frames_ at 1, Escape is queued as pass 0 begins, after the keys scripted for it.
    if (frames_ && pass + 1 == *frames_) held_.push_back({pass, 27, 0x01});
    feed(keyboard);
}

// Stops at the first key refused, so a later key cannot overtake it.
void KeyScript::feed(Keyboard& keyboard)
{
    while (!held_.empty() && keyboard.push(held_.front().character, held_.front().scan_code)) held_.pop_front();
}
