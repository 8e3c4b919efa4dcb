// The terminal before the window opens: its bytes become keys, and however
// the process ends, the terminal gets its line mode and echo back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/keys/terminal_keys.h"
#include "platform/keyboard.h"

namespace {

std::vector<int> keys_of(const std::string& bytes)
{
    Keyboard k;
    EXPECT_EQ(decode_terminal_bytes(bytes, true, k), bytes.size());
    std::vector<int> codes;
    for (int c; (c = k.read()) >= 0;) codes.push_back(c);
    return codes;
}

TEST(TerminalBytes, AnUnknownSequenceEndsAtItsLastByteOrAtAByteThatCannotBelongToIt)
{
    // clang-format off
    struct Case { const char* what; std::string bytes; std::vector<int> codes; } cases[] = {
        {"final byte", "\x1b[200~x", {'x'}},
        {"broken by an escape", "\x1b[2\x1bOP", {0, 0x3B}},
        {"broken by a line feed", "\x1b[1;\nx", {13, 'x'}},
        {"console form", "\x1b[[Zx", {'x'}},
        {"three-byte form", "\x1bO5Fx", {'x'}},
    };
    // clang-format on
    for (auto& c : cases) EXPECT_EQ(keys_of(c.bytes), c.codes) << c.what;
}

TEST(TerminalBytes, ASequenceSplitBetweenTwoReadsGivesTheKeysOfOneRead)
{
    for (std::string bytes : {"\x1b[24~", "\x1b[200~ab", "\x1bOP", "x\x1b", "\x1b[1;3Q", "\x1b[[A"}) {
        for (size_t split = 0; split <= bytes.size(); split++) {
            Keyboard k;
            std::string first = bytes.substr(0, split);
            size_t used = decode_terminal_bytes(first, false, k);
            std::string rest = first.substr(used) + bytes.substr(split);
            decode_terminal_bytes(rest, true, k);
            std::vector<int> codes;
            for (int c; (c = k.read()) >= 0;) codes.push_back(c);
            EXPECT_EQ(codes, keys_of(bytes)) << "split at " << split << " of " << bytes.substr(1);
        }
    }
}

// A child with a terminal as its standard input takes it into raw mode and
// then ends as `end` makes it; the terminal is checked after.
struct Ending {
    const char* what;
    void (*end)();
};

volatile int deepest = 1 << 30;

int overflow_the_stack(int depth)
{
    volatile char frame[1024];
    frame[0] = (char)depth;
    if (depth >= deepest) return 0;
    return overflow_the_stack(depth + 1) + frame[0];
}

// clang-format off
const Ending endings[] = {
    {"SIGSEGV from a bad write", [] {
         // A page that may not be touched (a null pointer would be caught by a sanitizer first).
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *(volatile int*)page = 1;
     }},
    {"SIGSEGV from a stack overflow", [] { (void)overflow_the_stack(0); }},
    {"SIGABRT", [] { std::abort(); }},
    {"an uncaught exception", [] { throw std::runtime_error("uncaught"); }},
    {"SIGTERM", [] { kill(getpid(), SIGTERM); }},
    {"SIGBUS", [] { kill(getpid(), SIGBUS); }},
    {"SIGFPE", [] { kill(getpid(), SIGFPE); }},
    {"SIGPIPE", [] {
         int p[2];
         if (pipe(p) == 0) close(p[0]), (void)!write(p[1], "x", 1);
     }},
    {"SIGXFSZ", [] {
         rlimit limit{1, 1};
         setrlimit(RLIMIT_FSIZE, &limit);
         FILE* f = tmpfile();
         if (f) fputs("more than a byte", f), fflush(f);
     }},
};
// clang-format on

bool line_mode_and_echo(int fd)
{
    termios t{};
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

TEST(TerminalMode, EveryWayOutGivesTheTerminalBackItsLineModeAndEcho)
{
    for (const Ending& e : endings) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ASSERT_TRUE(line_mode_and_echo(slave));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(slave, 0);
            // Quiet: the sanitizers and the runtime may say why the child ends.
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            TerminalKeys keys;
            char raw = keys.available() && !line_mode_and_echo(0) ? 'r' : 'c';
            (void)!write(ready[1], &raw, 1);
            // Nothing of the test runner may catch what the ending throws.
            [&]() noexcept { e.end(); }();
            _exit(0);  // an ending that did not end
        }
        close(ready[1]);
        char raw = 0;
        EXPECT_EQ(read(ready[0], &raw, 1), 1) << e.what;
        EXPECT_EQ(raw, 'r') << e.what << ": the child never had the terminal raw";
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << e.what << ": the child went on";
        EXPECT_TRUE(line_mode_and_echo(slave)) << e.what;
        close(ready[0]);
        close(master);
        close(slave);
    }
}

}  // namespace
