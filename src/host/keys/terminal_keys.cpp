#include "host/keys/terminal_keys.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/keyboard.h"

namespace {

termios saved_termios;
volatile sig_atomic_t raw_active = 0;

// Every way out a process can catch: the keys, kill, a crash, an uncaught
// exception (it aborts), a pipe or file limit.
// clang-format off
constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
                                 SIGABRT, SIGTRAP, SIGSYS,  SIGPIPE, SIGXCPU, SIGXFSZ,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGVTALRM, SIGPROF};
// clang-format on
struct sigaction previous[NSIG];
bool handlers_installed = false;
alignas(16) char crash_stack[64 * 1024];

// The terminal gets its echo back, then the signal does what it did before
// (ends the process, or reaches the handler that was there, such as a
// sanitizer's): raised again, it arrives when this handler returns.
void restore_and_reraise(int sig)
{
    if (raw_active) tcsetattr(0, TCSANOW, &saved_termios);
    raw_active = 0;
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

void install_handlers()
{
    if (handlers_installed) return;
    handlers_installed = true;
    // A stack overflow needs a stack of its own to be caught on.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours{};
        ours.ss_sp = crash_stack;
        ours.ss_size = sizeof crash_stack;
        sigaltstack(&ours, nullptr);
    }
    for (int sig : fatal_signals) {
        if (sigaction(sig, nullptr, &previous[sig]) != 0 || previous[sig].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace

TerminalKeys::TerminalKeys()
{
    is_terminal_ = isatty(0) == 1;
    if (!is_terminal_) return;
    if (tcgetattr(0, &saved_termios) != 0) {
        is_terminal_ = false;
        return;
    }
    termios raw = saved_termios;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    install_handlers();
    raw_ = tcsetattr(0, TCSANOW, &raw) == 0;
    raw_active = raw_;
}

TerminalKeys::~TerminalKeys() { restore(); }

void TerminalKeys::restore()
{
    if (raw_) tcsetattr(0, TCSANOW, &saved_termios);
    raw_ = false;
    raw_active = 0;
}

void TerminalKeys::pump(Keyboard& keyboard)
{
    if (!raw_) return;
    char buffer[64];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, (size_t)n);
    if (pending_.empty()) return;
    // A lone escape with nothing behind it in this read is the Escape key.
    size_t used = decode_terminal_bytes(pending_, n <= 0 || n < (ssize_t)sizeof buffer, keyboard);
    pending_.erase(0, used);
}

size_t decode_terminal_bytes(const std::string& bytes, bool final, Keyboard& keyboard)
{
    // The sequences terminals send for F1..F12, and for Alt+F1..F4.
    struct Sequence {
        const char* text;
        int key;
        FunctionShift shift;
    };
    constexpr FunctionShift plain = FunctionShift::plain, alt = FunctionShift::alt;
    // clang-format off
    static const Sequence sequences[] = {
        {"\x1bOP", 1, plain},     {"\x1bOQ", 2, plain},     {"\x1bOR", 3, plain},     {"\x1bOS", 4, plain},
        {"\x1b[11~", 1, plain},   {"\x1b[12~", 2, plain},   {"\x1b[13~", 3, plain},   {"\x1b[14~", 4, plain},
        {"\x1b[15~", 5, plain},   {"\x1b[17~", 6, plain},   {"\x1b[18~", 7, plain},   {"\x1b[19~", 8, plain},
        {"\x1b[20~", 9, plain},   {"\x1b[21~", 10, plain},  {"\x1b[23~", 11, plain},  {"\x1b[24~", 12, plain},
        {"\x1b[1;3P", 1, alt},    {"\x1b[1;3Q", 2, alt},    {"\x1b[1;3R", 3, alt},    {"\x1b[1;3S", 4, alt},
        {"\x1bO3P", 1, alt},      {"\x1bO3Q", 2, alt},      {"\x1b[[A", 1, plain},    {"\x1b[[B", 2, plain},
        {"\x1b[[C", 3, plain},    {"\x1b[[D", 4, plain},    {"\x1b[[E", 5, plain},
    };
    // clang-format on
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = (unsigned char)bytes[i];
        if (c != 0x1b) {
            keyboard.push(c == '\n' ? 13 : c, 0);
            i++;
            continue;
        }
        bool matched = false, partial = false;
        size_t have = bytes.size() - i;
        for (const Sequence& s : sequences) {
            size_t len = std::strlen(s.text);
            if (have >= len && bytes.compare(i, len, s.text) == 0) {
                keyboard.push_extended(function_key_scan(s.key, s.shift));
                i += len;
                matched = true;
                break;
            }
            if (have < len && bytes.compare(i, have, s.text, have) == 0) partial = true;
        }
        if (matched) continue;
        if (partial && !final) break;  // wait for the rest
        if (have > 1 && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
            // An unknown sequence: skip it whole. Parameters are 0x20..0x3F and
            // one byte 0x40..0x7E ends it; the console's "ESC [ [" takes one more.
            size_t j = i + 2;
            if (bytes[i + 1] == '[' && j < bytes.size() && bytes[j] == '[') j++;
            while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) j++;
            if (j == bytes.size() && !final) break;  // its end may be in the next read
            if (j < bytes.size() && bytes[j] >= 0x40 && bytes[j] <= 0x7E) j++;
            i = j;
            continue;
        }
        keyboard.push(key_escape);
        i++;
    }
    return i;
}
