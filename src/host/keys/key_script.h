// Keys scripted on the command line: "KEY@FRAME ...", put into the keyboard
// buffer as pass FRAME begins ("start": before start-up reads any key).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class Keyboard;

struct ScriptedKey {
    int64_t pass;  // -1: at start
    uint8_t character;
    uint8_t scan_code;
};

// Keys that find the buffer full are held, in order, and put in as it
// empties: a script loses none, and the --frames Escape comes behind them.
class KeyScript {
public:
    // Throws OptionError on a malformed script.
    KeyScript(const std::string& script, std::optional<uint32_t> frames);
    void at_start(Keyboard& keyboard);
    void pass_begins(uint32_t pass, Keyboard& keyboard);
    // Held keys into the buffer while it has room.
    void feed(Keyboard& keyboard);
    bool holding() const { return !held_.empty(); }
    bool empty() const { return keys_.empty() && !frames_; }

private:
    std::vector<ScriptedKey> keys_;
    std::optional<uint32_t> frames_;
    std::deque<ScriptedKey> held_;
};

// "F1", "Alt+F2", "Esc", "Space", "Enter" or one character; false if unknown.
bool parse_key_name(const std::string& name, uint8_t& character, uint8_t& scan_code);
