// monitor, default, device=NAME: a record stream from the sound server, and
// --list-inputs. Its read callback, on libpulse's thread, converts each block
// into the ring; the card reads from the ring. A server that goes away leaves
// silence, and is tried again until it is back.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/audio/capture_link.h"
#include "host/audio/convert.h"
#include "host/audio/live_feed.h"
#include "host/audio/pulse_client.h"
#include "host/audio/sources.h"

namespace {

// What the server is asked to hand over at a time. A monitor's fragment
// sets how far ahead the server renders its output when no other client
// asks for less (then it delivers that often, whatever we ask): 35 ms wakes
// it a third as often as 10 ms, as rarely as a peer that asks 46 ms plus a
// little, and measured no later on screen than 23 ms; 46 ms came 10 ms later.
// A capture device's fragment is all delay: 10 ms.
constexpr size_t monitor_fragment_frames = 1536;
constexpr size_t device_fragment_frames = 441;
constexpr size_t ring_frames = 8192;

// To begin with a fragment and a margin; the feed learns what the server's
// deliveries really need.
size_t first_cushion(size_t fragment) { return fragment + AudioInput::rate_hz * 2 / 1000; }

class CaptureSource : public AudioSource {
public:
    // `source`: the server's name for the input found now; `target` says how
    // to find it again once the server is back.
    CaptureSource(std::unique_ptr<PulseClient> client, std::string label, std::string source, bool monitor,
                  CaptureTarget target)
        : client_(std::move(client)),
          label_(std::move(label)),
          source_(std::move(source)),
          target_(target),
          link_(label_),
          fragment_(monitor ? monitor_fragment_frames : device_fragment_frames),
          feed_(ring_frames, first_cushion(fragment_)),
          block_(fragment_ * 2)
    {
        PulseClient::Lock lock(*client_);
        pa_context_set_state_callback(client_->context(), on_context_state, this);
    }
    ~CaptureSource() override
    {
        PulseClient::Lock lock(*client_);
        if (retry_) pa_threaded_mainloop_get_api(client_->loop())->time_free(retry_);
        if (client_->context()) pa_context_set_state_callback(client_->context(), nullptr, nullptr);
        end_stream();
    }

    void start() override
    {
        PulseClient::Lock lock(*client_);
        connect_stream(source_);
    }

    size_t read(float* stereo, size_t frames) override
    {
        if (link_.report()) feed_.restart();
        if (link_.delivering()) return feed_.read(stereo, frames);
        // What came before the loss, then silence until the server is back.
        size_t n = feed_.drain(stereo, frames);
        std::fill(stereo + n * 2, stereo + frames * 2, 0.0f);
        return frames;
    }
    bool live() const override { return true; }
    std::string describe() const override
    {
        return source_.empty() || label_ == "device=" + source_ ? label_ : label_ + " (" + source_ + ")";
    }
    uint64_t underruns() const override { return feed_.underruns(); }
    uint64_t overruns() const override { return feed_.overruns(); }
    std::optional<FeedFigures> feed_figures() const override { return feed_.figures(); }

private:
    // The rest runs on libpulse's thread (or with its lock held).
    void connect_stream(const std::string& source)
    {
        end_stream();
        pa_sample_spec format{PA_SAMPLE_S16LE, AudioInput::rate_hz, 2};
        stream_ = pa_stream_new(client_->context(), "line-in", &format, nullptr);
        if (!stream_) return lost(client_->last_error());
        pa_stream_set_state_callback(stream_, on_stream_state, this);
        pa_stream_set_read_callback(stream_, on_readable, this);
        pa_buffer_attr attr{};
        attr.maxlength = (uint32_t)-1;
        attr.fragsize = (uint32_t)(pa_frame_size(&format) * fragment_);
        connecting_to_ = source;
        const char* name = source.empty() ? nullptr : source.c_str();
        if (pa_stream_connect_record(stream_, name, &attr, PA_STREAM_ADJUST_LATENCY) < 0) lost(client_->last_error());
    }
    void end_stream()
    {
        if (!stream_) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // The stream or the server went away: silence, and a try again later.
    void lost(const std::string& reason)
    {
        link_.down(reason);
        if (retry_) return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(client_->loop());
        timeval at{};
        pa_timeval_add(pa_gettimeofday(&at), (pa_usec_t)link_.retry_ms() * 1000);
        retry_ = api->time_new(api, &at, on_retry, this);
    }
    static void on_retry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
    {
        auto& me = *static_cast<CaptureSource*>(self);
        api->time_free(event);
        me.retry_ = nullptr;
        me.end_stream();
        pa_context* c = me.client_->context();
        if (c && pa_context_get_state(c) == PA_CONTEXT_READY) return me.find_source();
        me.renewing_ = true;
        if (!me.client_->renew_context(on_context_state, self)) me.lost(me.client_->last_error());
    }
    // A new connection is ready: the input is looked up as it was at the
    // start (the default output's monitor may be another one now).
    void find_source()
    {
        pa_context* c = client_->context();
        if (target_ == CaptureTarget::named_device) return connect_stream(source_);
        pa_operation* op = pa_context_get_server_info(
            c,
            [](pa_context* c, const pa_server_info* info, void* self) {
                auto& me = *static_cast<CaptureSource*>(self);
                if (!info) return me.lost(me.client_->last_error());
                std::string source = info->default_source_name ? info->default_source_name : "";
                if (me.target_ == CaptureTarget::default_device || !info->default_sink_name)
                    return me.connect_stream(source);
                pa_operation* op = pa_context_get_sink_info_by_name(
                    c, info->default_sink_name,
                    [](pa_context*, const pa_sink_info* sink, int eol, void* self) {
                        auto& me = *static_cast<CaptureSource*>(self);
                        if (eol) return;
                        if (sink && sink->monitor_source_name) me.connect_stream(sink->monitor_source_name);
                        else me.lost("the sound server has no default output");
                    },
                    self);
                if (op) pa_operation_unref(op);
            },
            this);
        if (op) pa_operation_unref(op);
        else lost(client_->last_error());
    }

    static void on_context_state(pa_context* c, void* self)
    {
        auto& me = *static_cast<CaptureSource*>(self);
        pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY && me.renewing_) {
            me.renewing_ = false;
            me.find_source();
        } else if (!PA_CONTEXT_IS_GOOD(state)) me.lost(pa_strerror(pa_context_errno(c)));
        me.client_->signal();
    }
    static void on_stream_state(pa_stream* s, void* self)
    {
        auto& me = *static_cast<CaptureSource*>(self);
        pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY) me.link_.up(me.connecting_to_);
        else if (state == PA_STREAM_FAILED) me.lost(me.client_->last_error());
        else if (state == PA_STREAM_TERMINATED) me.lost("the server closed the stream");
    }
    static void on_readable(pa_stream* s, size_t, void* self)
    {
        auto& me = *static_cast<CaptureSource*>(self);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0) return me.lost(me.client_->last_error());
            if (bytes == 0) break;
            me.take(data, bytes / 4);
            pa_stream_drop(s);
        }
    }

    // A block from the server into the ring; no data is a hole: silence.
    void take(const void* data, size_t frames)
    {
        size_t per_block = block_.size() / 2;
        for (size_t done = 0; done < frames;) {
            size_t n = std::min(per_block, frames - done);
            if (data)
                to_stereo(static_cast<const unsigned char*>(data) + done * 4, SampleType::s16le, 2, n, block_.data());
            else std::fill(block_.begin(), block_.begin() + (ptrdiff_t)n * 2, 0.0f);
            feed_.ring().push(block_.data(), n);
            done += n;
        }
    }

    std::unique_ptr<PulseClient> client_;
    std::string label_, source_;
    CaptureTarget target_;
    CaptureLink link_;
    size_t fragment_;
    LiveFeed feed_;
    std::vector<float> block_;
    pa_stream* stream_ = nullptr;
    std::string connecting_to_;
    pa_time_event* retry_ = nullptr;
    bool renewing_ = false;
};

const ServerInput* find_input(const std::vector<ServerInput>& inputs, const std::string& name)
{
    for (auto& input : inputs)
        if (input.name == name) return &input;
    return nullptr;
}

bool has_input(const std::vector<ServerInput>& inputs, const std::string& name) { return find_input(inputs, name); }

bool is_monitor(PulseClient& client, const std::string& name)
{
    std::vector<ServerInput> inputs = client.inputs();  // the list the found entry points into
    const ServerInput* input = find_input(inputs, name);
    return input && input->monitor;
}

// An output was named where an input is wanted: its monitor is what the user meant.
std::string no_such_input(const std::vector<ServerInput>& inputs, const std::string& name)
{
    std::string message = "the sound server has no input named " + name;
    if (has_input(inputs, name + ".monitor"))
        return message + "; that is an output: what it plays is --input device=" + name + ".monitor";
    return message + " (--list-inputs shows them)";
}

}  // namespace

std::unique_ptr<AudioSource> make_capture_source(CaptureTarget target, const std::string& name)
{
    auto client = std::make_unique<PulseClient>();
    switch (target) {
    case CaptureTarget::monitor: {
        std::string monitor = client->default_monitor();
        if (monitor.empty())
            throw AudioSourceError("cannot record the monitor: the sound server has no default output");
        return std::make_unique<CaptureSource>(std::move(client), "monitor", monitor, true, CaptureTarget::monitor);
    }
    case CaptureTarget::default_device: {
        std::string source = client->default_source();
        bool monitor = is_monitor(*client, source);
        return std::make_unique<CaptureSource>(std::move(client), "default", source, monitor,
                                               CaptureTarget::default_device);
    }
    case CaptureTarget::named_device: {
        auto inputs = client->inputs();
        const ServerInput* input = find_input(inputs, name);
        if (!input) throw AudioSourceError(no_such_input(inputs, name));
        return std::make_unique<CaptureSource>(std::move(client), "device=" + name, name, input->monitor,
                                               CaptureTarget::named_device);
    }
    }
    return nullptr;
}

std::unique_ptr<AudioSource> make_host_default_source(bool headless)
{
    // Nobody named this input, so a host without a server is no error.
    try {
        auto client = std::make_unique<PulseClient>();
        if (std::string monitor = client->default_monitor(); !monitor.empty())
            return std::make_unique<CaptureSource>(std::move(client), "monitor", monitor, true, CaptureTarget::monitor);
        std::string source = client->default_source();
        bool monitor = is_monitor(*client, source);
        return std::make_unique<CaptureSource>(std::move(client), "default", source, monitor,
                                               CaptureTarget::default_device);
    } catch (const AudioSourceError& e) {
        if (headless) throw AudioSourceError(no_headless_input(e.what()));
        std::fprintf(stderr, "zelm: input monitor failed: %s, going on with silence\n", e.what());
        return make_silence_source();
    }
}

int list_inputs(std::FILE* out)
{
    std::vector<ServerInput> inputs;
    std::string monitor, source;
    try {
        PulseClient client;
        inputs = client.inputs();
        monitor = client.default_monitor();
        source = client.default_source();
    } catch (const AudioSourceError& e) {
        std::fprintf(stderr, "zelm: cannot list the inputs: %s\n", e.what());
        return 1;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "zelm: the sound server offers no inputs\n");
        return 0;
    }
    std::vector<std::string> kinds;
    size_t name_width = 0, kind_width = 0;
    for (auto& input : inputs) {
        std::string kind = input.monitor ? "monitor" : "capture";
        if (input.name == monitor) kind += ", --input monitor";
        if (input.name == source) kind += ", --input default";
        kinds.push_back(kind);
        name_width = std::max(name_width, input.name.size());
        kind_width = std::max(kind_width, kind.size());
    }
    for (size_t i = 0; i < inputs.size(); i++)
        std::fprintf(out, "%-*s  %-*s  %s\n", (int)name_width, inputs[i].name.c_str(), (int)kind_width,
                     kinds[i].c_str(), inputs[i].description.c_str());
    return 0;
}
