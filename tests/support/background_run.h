// The built program running beside the test: its standard output and error
// go to files the test reads while it runs, and the test can look at its
// memory and stop it as a user would.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

class BackgroundRun {
public:
    BackgroundRun(const std::vector<std::string>& args, const std::string& dir,
                  const std::string& program = ZELM_BINARY);
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    std::string err() const;
    std::string out() const;
    // Waits up to timeout_s for `text` on standard error; false if it did not come.
    bool wait_for_err(const std::string& text, double timeout_s, size_t from = 0) const;
    // Resident memory now, from /proc (0 once it has ended).
    long rss_kib() const;
    // SIGTERM, then the exit code (128 + signal if it was killed).
    int stop(int timeout_s = 20);
    // Waits for the end by itself; -1 if it is still running after timeout_s (it is then killed).
    int wait(int timeout_s);

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
    std::string out_path_, err_path_;
};
