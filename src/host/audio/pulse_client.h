// A connection to the host's sound server (PulseAudio, or PipeWire's pulse
// server) on a thread of libpulse's own. It never starts a server.
#pragma once
#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

struct ServerInput {
    std::string name;         // what --input device=NAME takes
    std::string description;  // the server's words for it
    bool monitor = false;     // what an output plays, rather than a capture device
};

class PulseClient {
public:
    // Throws AudioSourceError when there is no server to talk to, or no
    // memory for the client.
    PulseClient();
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    std::vector<ServerInput> inputs();
    std::string default_source();
    // The monitor of the default output; empty when there is no output.
    std::string default_monitor();

    // With the loop locked, on its thread: a new connection in place of one
    // that failed (the server went away); `on_state` follows it. False when
    // it could not even begin.
    bool renew_context(pa_context_notify_cb_t on_state, void* data);

    pa_threaded_mainloop* loop() { return loop_; }
    pa_context* context() { return context_; }
    // The server's own words for the last error.
    std::string last_error();

    // With the loop locked: waits until `done()` or `timeout_ms` have passed
    // (then false); wakes on signal().
    template <class Done>
    bool wait(Done done, unsigned timeout_ms);
    void signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // Holds the loop's lock for a scope.
    class Lock {
    public:
        explicit Lock(PulseClient& c) : loop_(c.loop_) { pa_threaded_mainloop_lock(loop_); }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    struct Defaults {
        std::string sink, source;
    };
    // With the loop locked.
    Defaults defaults();
    void close();
    // With the loop locked: asks for the loop's thread to be woken before others.
    void run_promptly();
    // Whether the loop's thread, just started, really runs.
    bool thread_runs();
    // Runs an operation to its end with the loop locked; false if it failed.
    bool finish(pa_operation* op);
    bool context_alive();

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool timed_out_ = false;
};

template <class Done>
bool PulseClient::wait(Done done, unsigned timeout_ms)
{
    timed_out_ = false;
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + (pa_usec_t)timeout_ms * 1000,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto* me = static_cast<PulseClient*>(self);
            me->timed_out_ = true;
            me->signal();
        },
        this);
    while (!done() && !timed_out_) pa_threaded_mainloop_wait(loop_);
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return done();
}
