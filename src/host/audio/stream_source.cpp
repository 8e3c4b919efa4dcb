// --input http://... or https://...: an internet radio, or any stream
// FFmpeg's demuxers read (an icecast or shoutcast station, a file on a web
// server). A thread of its own decodes it into a ring as the station sends;
// the card reads the ring through a live feed that recovers the station's
// clock, as from a sound server. In a window it is played to the speakers,
// which take it from that feed on their own clock, and the card reads what
// they were given, as it does of a file. A station that drops is tried
// again, the wait doubling from half a second up to half a minute, with a
// line when it goes and one when it is back; meanwhile the card hears silence.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/live_feed.h"
#include "host/audio/media_decoder.h"
#include "host/audio/source_end.h"
#include "host/audio/sources.h"
#include "host/audio/speakers.h"
#include "host/run/shown_text.h"

namespace {

// A station sends in lumps (its encoder's frames, the network's windows):
// the ring holds two seconds, the cushion is learnt from what comes. What a
// station sent before the card listened (its burst on connecting, the
// program's start-up) is taken at once and passed over, to play live. A
// stream of a known length (a file on a web server) comes faster than it
// plays: it waits while a second is waiting.
constexpr size_t ring_frames = AudioInput::rate_hz * 2;
constexpr size_t first_cushion_frames = AudioInput::rate_hz / 10;
constexpr size_t most_ahead_frames = AudioInput::rate_hz;
constexpr size_t block_frames = 1024;
constexpr int first_wait_ms = 500, longest_wait_ms = 30000;

class StreamSource : public AudioSource {
public:
    StreamSource(const std::string& url, bool play) : url_(url), feed_(ring_frames, first_cushion_frames)
    {
        // The first connection is made here: a station that cannot be reached
        // at the start is a bad input; one that drops later is waited for.
        try {
            decoder_ = open_media_decoder(url_, &stop_);
        } catch (const AudioSourceError& e) {
            throw AudioSourceError("cannot read input " + shown(url_) + ": " + e.what());
        }
        const MediaSound& s = decoder_->sound();
        description_ = shown(url_) + " (" + s.codec + ", " + std::to_string(s.rate_hz) + " Hz, " +
                       std::to_string(s.channels) + (s.channels == 1 ? " channel)" : " channels)");
        if (!play) return;
        speakers_ =
            std::make_unique<Speakers>([this](float* stereo, size_t frames) { return feed_.read(stereo, frames); });
        std::string why;
        if (speakers_->open(why)) {
            description_ += ", played";
            return;
        }
        std::fprintf(stderr, "zelm: cannot play %s (%s), reading it without sound\n", shown(url_).c_str(), why.c_str());
        speakers_.reset();
    }
    ~StreamSource() override
    {
        speakers_.reset();
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void start() override
    {
        thread_ = std::thread(&StreamSource::run, this);
        if (speakers_) speakers_->start();
    }
    size_t read(float* stereo, size_t frames) override
    {
        return speakers_ ? speakers_->heard().read(stereo, frames) : feed_.read(stereo, frames);
    }
    bool live() const override { return true; }
    std::string describe() const override { return description_; }
    uint64_t underruns() const override { return feed_.underruns(); }
    uint64_t overruns() const override { return feed_.overruns(); }
    std::optional<FeedFigures> feed_figures() const override { return feed_.figures(); }

private:
    // The decoding thread.
    void run()
    {
        std::vector<float> block(block_frames * 2);
        int wait_ms = first_wait_ms;
        while (!stop_) {
            if (!decoder_) {
                if (!pause(wait_ms)) break;
                try {
                    decoder_ = open_media_decoder(url_, &stop_);
                    say_line("zelm: input " + shown(url_) + " is back");
                    wait_ms = first_wait_ms;
                } catch (const AudioSourceError&) {
                    wait_ms = std::min(wait_ms * 2, longest_wait_ms);
                }
                continue;
            }
            if (decoder_->sound().length_s > 0 && feed_.ring().backlog() > most_ahead_frames) {
                pause(20);
                continue;
            }
            size_t n = decoder_->read(block.data(), block_frames);
            feed_.ring().push(block.data(), n);
            if (n == block_frames || stop_) continue;
            std::string why = decoder_->failure();
            decoder_.reset();
            say_line("zelm: input " + shown(url_) + " dropped (" +
                     (why.empty() ? "the station ended the stream" : why) + "), trying again");
        }
    }

    // Waits; false when the source is being closed.
    bool pause(int ms)
    {
        std::unique_lock lock(mutex_);
        return !woken_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_.load(); });
    }


    std::string url_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<MediaDecoder> decoder_;
    LiveFeed feed_;  // as the station sends
    std::unique_ptr<Speakers> speakers_;
    std::string description_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::thread thread_;
};

}  // namespace

bool names_stream(const std::string& value)
{
    return value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
}

std::unique_ptr<AudioSource> make_stream_source(const std::string& url, bool play)
{
    return std::make_unique<StreamSource>(url, play);
}
