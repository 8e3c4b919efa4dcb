// A source that stops delivering (server gone, pipe closed, file ended)
// turns into silence, and says so once on standard error.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

// A line on standard error at once (sources say things from their own threads).
void say_line(const std::string& line);

class SourceEnd {
public:
    explicit SourceEnd(std::string input_name) : input_name_(std::move(input_name)) {}

    // From any thread; the first call wins.
    void ended(const std::string& reason) { note(false, reason); }
    void failed(const std::string& reason) { note(true, reason); }
    bool happened() const { return state_.load(std::memory_order_acquire) == done; }

    // On the reading thread: prints the line the first time it is called
    // after the end happened.
    void report();
    // A read that got `made` of `frames` frames after the end: the rest is
    // silence, the end reported; returns `frames`.
    size_t silence_after(float* stereo, size_t made, size_t frames);
    // The line as report() prints it, without the newline.
    std::string line() const;

private:
    void note(bool failed, const std::string& reason);

    enum { running, noting, done };
    std::string input_name_;
    std::atomic<int> state_{running};
    bool failed_ = false;
    std::string reason_;
    bool reported_ = false;
};
