/*
 * Forks a program with its output sent to two files, which the test then polls along with /proc
 * and waitpid. pid_ holds the state: positive while the child is still to be reaped, -1 once
 * wait() has collected it. stop() is a SIGTERM followed by wait(), and the destructor kills a
 * child that was never waited for.
 */
#include "support/background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/run_zelm.h"

BackgroundRun::BackgroundRun(const std::vector<std::string>& args, const std::string& dir, const std::string& program)
    : out_path_(dir + "/stdout.txt"), err_path_(dir + "/stderr.txt")
{
    pid_ = fork();
    if (pid_ == 0) {
        int null = open("/dev/null", O_RDONLY);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        // putenv keeps the pointer instead of copying, so the string is static and lives until
        // execv.
        static const std::string no_config = "XDG_CONFIG_HOME=" + std::string(ZELM_BUILD_DIR) + "/test-tmp/no-config";
        putenv(const_cast<char*>(no_config.c_str()));
        std::vector<char*> argv;
        argv.push_back(strdup(program.c_str()));
        for (auto& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
}

BackgroundRun::~BackgroundRun()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string BackgroundRun::err() const { return read_file(err_path_); }
std::string BackgroundRun::out() const { return read_file(out_path_); }

bool BackgroundRun::wait_for_err(const std::string& text, double timeout_s, size_t from) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is read afresh each time round; `from` lets a caller pass over text it has
        // already matched.
        if (err().find(text, from) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

long BackgroundRun::rss_kib() const
{
    if (pid_ <= 0) return 0;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    // The prefix is 6 characters long, and atol skips the blanks after it and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

int BackgroundRun::wait(int timeout_s)
{
    if (pid_ <= 0) return exit_code_;
    int status = 0;
    // Twenty polls of 50 ms make a second, so a timeout of 20 gives 400 polls.
    for (int i = 0; i < timeout_s * 20; i++) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by SIGTERM (15) gives 143.
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // exit_code_ stays -1 on this path, so later calls return -1 as well.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

int BackgroundRun::stop(int timeout_s)
{
    if (pid_ > 0) kill(pid_, SIGTERM);
    return wait(timeout_s);
}
