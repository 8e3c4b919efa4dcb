// Keys from the terminal before the window opens: stdin in raw mode (no line
// buffering, no echo; Ctrl+C still works), escape sequences turned into BIOS codes.
#pragma once
#include <string>

class Keyboard;

class TerminalKeys {
public:
    TerminalKeys();  // raw mode only when stdin is a terminal
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;
    bool available() const { return is_terminal_; }
    void pump(Keyboard& keyboard);
    // Puts the terminal back as it was (also safe from exit handlers).
    void restore();

private:
    bool is_terminal_ = false;
    bool raw_ = false;
    std::string pending_;
};

// Turns the bytes a terminal sent into keys; returns how many bytes it used
// (an incomplete escape sequence is left for later unless `final`).
size_t decode_terminal_bytes(const std::string& bytes, bool final, Keyboard& keyboard);
