#include "host/audio/pulse_client.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/audio/audio_source.h"

namespace {

constexpr unsigned answer_ms = 5000;
constexpr const char* out_of_memory = "out of memory: no room for the sound server's client";

}  // namespace

PulseClient::PulseClient()
{
    // libpulse makes nothing else fail this way: only memory runs out.
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw AudioSourceError(out_of_memory);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zelm");
    if (!context_) {
        pa_threaded_mainloop_free(loop_);
        throw AudioSourceError(out_of_memory);
    }
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<PulseClient*>(self)->signal(); }, this);
    // Whose thread it is, in top and the cost checks.
    pa_threaded_mainloop_set_name(loop_, "zelm-audio");
    std::string error;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = "no sound server (" + last_error() + ")";
    } else if (pa_threaded_mainloop_start(loop_) < 0 || !thread_runs()) {
        error = out_of_memory;
    } else {
        Lock lock(*this);
        run_promptly();
        auto settled = [&] {
            pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        };
        if (!wait(settled, answer_ms)) error = "no sound server (the sound server did not answer)";
        else if (pa_context_get_state(context_) != PA_CONTEXT_READY) error = "no sound server (" + last_error() + ")";
    }
    if (!error.empty()) {
        close();
        throw AudioSourceError(error);
    }
}

bool PulseClient::thread_runs()
{
    // libpulse takes a thread that could not be made for one that runs (it
    // reads pthread_create's error as success), and waiting for it would
    // wait for ever: the thread must show it runs.
    std::atomic<bool> ran{false};
    {
        Lock lock(*this);
        pa_mainloop_api_once(
            pa_threaded_mainloop_get_api(loop_),
            [](pa_mainloop_api*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran);
    }
    for (int waited_ms = 0; !ran.load() && waited_ms < (int)answer_ms; waited_ms++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A loop whose thread never ran cannot be freed (that joins it): it is left.
    if (!ran.load()) loop_ = nullptr;
    return ran.load();
}

bool PulseClient::renew_context(pa_context_notify_cb_t on_state, void* data)
{
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "zelm");
    if (!context_) return false;
    pa_context_set_state_callback(context_, on_state, data);
    return pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
}

PulseClient::~PulseClient() { close(); }

void PulseClient::run_promptly()
{
    // A record stream's pieces come every few milliseconds; on a busy machine
    // a thread of normal priority was woken up to 27 ms late, longer than the
    // cushion, and the card ran dry. Where the system lets it (root, an
    // rtprio limit) the thread runs at the lowest real-time priority; it
    // does little each time.
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(loop_),
        [](pa_mainloop_api*, void*) {
            sched_param lowest{};
            lowest.sched_priority = sched_get_priority_min(SCHED_RR);
            pthread_setschedparam(pthread_self(), SCHED_RR, &lowest);
        },
        nullptr);
}

void PulseClient::close()
{
    if (!loop_) {
        // The thread never ran: the context is freed with nothing to stop.
        if (context_) pa_context_unref(context_);
        context_ = nullptr;
        return;
    }
    pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
}

std::string PulseClient::last_error() { return context_ ? pa_strerror(pa_context_errno(context_)) : out_of_memory; }

bool PulseClient::context_alive() { return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

// Takes over the caller's reference to op. A null op, a timeout and a lost connection all give
// false.
bool PulseClient::finish(pa_operation* op)
{
    if (!op) return false;
    bool done = wait([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING || !context_alive(); }, answer_ms);
    // After a timeout the callback must not run any more: its data pointer leads to the caller's
    // stack, which is about to go.
    if (!done) pa_operation_cancel(op);
    pa_operation_unref(op);
    return done && context_alive();
}

std::vector<ServerInput> PulseClient::inputs()
{
    struct Query {
        PulseClient* client;
        std::vector<ServerInput> found;
    } query{this, {}};
    Lock lock(*this);
    pa_operation* op = pa_context_get_source_info_list(
        context_,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* q = static_cast<Query*>(data);
            // A nonzero eol closes the list and comes without an info to read.
            if (eol) {
                q->client->signal();
                return;
            }
            // The server's strings last only as long as the callback, so they are copied.
            q->found.push_back(
                {info->name, info->description ? info->description : "", info->monitor_of_sink != PA_INVALID_INDEX});
        },
        &query);
    if (!finish(op)) throw AudioSourceError("the sound server did not list its inputs (" + last_error() + ")");
    return query.found;
}

// A name the server does not give stays empty, which default_monitor takes as having no output.
PulseClient::Defaults PulseClient::defaults()
{
    struct Query {
        PulseClient* client;
        Defaults names;
    } query{this, {}};
    pa_operation* op = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<Query*>(data);
            if (info && info->default_sink_name) q->names.sink = info->default_sink_name;
            if (info && info->default_source_name) q->names.source = info->default_source_name;
            q->client->signal();
        },
        &query);
    if (!finish(op)) throw AudioSourceError("the sound server did not answer (" + last_error() + ")");
    return query.names;
}

std::string PulseClient::default_source()
{
    Lock lock(*this);
    return defaults().source;
}

std::string PulseClient::default_monitor()
{
    struct Query {
        PulseClient* client;
        std::string monitor;
    } query{this, {}};
    // One lock spans both requests, the second of which needs the sink name from the first.
    Lock lock(*this);
    std::string sink = defaults().sink;
    if (sink.empty()) return "";
    pa_operation* op = pa_context_get_sink_info_by_name(
        context_, sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* q = static_cast<Query*>(data);
            if (!eol && info && info->monitor_source_name) q->monitor = info->monitor_source_name;
            // Signals for the entry and again for the end of the list; finish tests the
            // operation's state on each wake, so an early one does no harm.
            q->client->signal();
        },
        &query);
    // A default sink that has gone away leaves no monitor: not an error.
    finish(op);
    return query.monitor;
}
