#include "host/terminal_keys.h"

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
constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
                                 SIGABRT, SIGTRAP, SIGSYS,  SIGPIPE, SIGXCPU, SIGXFSZ,   SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGVTALRM, SIGPROF};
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
        struct sigaction action{};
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
    struct Sequence { const char* text; uint8_t scan; };
    static const Sequence sequences[] = {
        {"\x1bOP", 0x3B},     {"\x1bOQ", 0x3C},     {"\x1bOR", 0x3D},     {"\x1bOS", 0x3E},
        {"\x1b[11~", 0x3B},   {"\x1b[12~", 0x3C},   {"\x1b[13~", 0x3D},   {"\x1b[14~", 0x3E},
        {"\x1b[15~", 0x3F},   {"\x1b[17~", 0x40},   {"\x1b[18~", 0x41},   {"\x1b[19~", 0x42},
        {"\x1b[20~", 0x43},   {"\x1b[21~", 0x44},   {"\x1b[23~", 0x85},   {"\x1b[24~", 0x86},
        {"\x1b[1;3P", 0x68},  {"\x1b[1;3Q", 0x69},  {"\x1b[1;3R", 0x6A},  {"\x1b[1;3S", 0x6B},
        {"\x1bO3P", 0x68},    {"\x1bO3Q", 0x69},    {"\x1b[[A", 0x3B},    {"\x1b[[B", 0x3C},
        {"\x1b[[C", 0x3D},    {"\x1b[[D", 0x3E},    {"\x1b[[E", 0x3F},
    };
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
                keyboard.push_extended(s.scan);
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
        keyboard.push(27, 0x01);
        i++;
    }
    return i;
}
