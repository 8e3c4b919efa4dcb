// A stream to a server. The encoder thread hands each packet to a bounded
// queue and never waits; a thread of the stream's own holds the connection
// and writes. When the server goes away or stops reading, what does not fit
// is left out and counted, the connection is made again with a growing pause,
// and the picture starts again at a key frame with the sound from the same
// moment: every packet keeps its place on the recording's time line, so the
// sound stays in step with the picture across every gap.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "host/record/packet_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using Clock = std::chrono::steady_clock;

int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

constexpr int64_t connect_timeout_us = 5000000;  // a server that takes no connection or does not answer
constexpr int64_t write_timeout_us = 5000000;    // a server that stops reading
constexpr int64_t drain_timeout_us = 3000000;    // at the end, for what is still queued
constexpr double first_pause_s = 0.5, longest_pause_s = 3.0;
constexpr size_t waiting_sound_packets = 256;  // some 5 s of AAC
constexpr int retries_told = 5;                // then a line a minute while the server stays away

class StreamOutput final : public PacketOutput {
public:
    StreamOutput(const std::string& url, const ContainerKind& kind, const AVCodecContext* video,
                 const AVCodecContext* audio)
        : url_(url), shown_(shown_address(url)), kind_(kind)
    {
        format_ = av_guess_format(kind.muxer, nullptr, nullptr);
        if (!format_) throw RecordError(std::string("this system's FFmpeg cannot write ") + kind.muxer);
        const AVCodecContext* codecs[2] = {video, audio};
        int64_t bits_per_s = 0;
        for (int i = 0; i < 2; i++) {
            params_[i] = avcodec_parameters_alloc();
            if (!params_[i] || avcodec_parameters_from_context(params_[i], codecs[i]) < 0)
                throw RecordError("no memory for the stream");
            time_base_[i] = codecs[i]->time_base;
            bits_per_s += codecs[i]->bit_rate > 0 ? codecs[i]->bit_rate : 4000000;
        }
        params_[1]->initial_padding = 0;
        // Two seconds of the stream at its rate: enough to ride out a slow
        // moment, little enough that a server that falls behind costs a
        // short gap and not a growing delay.
        max_bytes_ = std::max<size_t>(512 * 1024, (size_t)(bits_per_s / 4));
        // The kernel grows a socket's send buffer to megabytes, which at a low
        // rate hides a frozen server for half a minute before a write waits:
        // a second of the stream is room enough for any round trip a live
        // stream can live with.
        send_buffer_bytes_ = std::max<int64_t>(64 * 1024, bits_per_s / 8);
        thread_ = std::thread([this] { run(); });
    }

    ~StreamOutput() override
    {
        finish();
        for (auto& p : params_) avcodec_parameters_free(&p);
    }

    void write(AVPacket* packet, int stream) override
    {
        std::lock_guard lock(mutex_);
        bool video = stream == 0;
        if (!up_ || ending_) {
            if (video) dropped_++;
            return;
        }
        if (!video && need_key_) {
            // The picture comes out of its encoder later than the sound of the
            // same moment: the sound waits for the key frame to start with.
            if (AVPacket* copy = av_packet_clone(packet)) waiting_sound_.push_back(copy);
            if (waiting_sound_.size() > waiting_sound_packets)
                av_packet_free(&waiting_sound_.front()), waiting_sound_.pop_front();
            return;
        }
        if (video && need_key_) {
            if (!(packet->flags & AV_PKT_FLAG_KEY)) {
                dropped_++;
                return;
            }
            need_key_ = false;
            key_s_ = seconds(packet->pts, 0);
            for (AVPacket* sound : waiting_sound_) {
                if (seconds(sound->pts, 1) >= key_s_) queue_packet(sound, 1);
                else av_packet_free(&sound);
            }
            waiting_sound_.clear();
        }
        if (queued_bytes_ + (size_t)packet->size > max_bytes_) {
            // The server takes less than we send: start again at a key frame once there is room.
            if (video) {
                dropped_++;
                lose_picture();
            }
            return;
        }
        if (AVPacket* copy = av_packet_clone(packet)) queue_packet(copy, stream);
    }

    bool wants_keyframe() override { return keyframe_wanted_.exchange(false); }

    void finish() override
    {
        {
            std::lock_guard lock(mutex_);
            if (ending_) return;
            ending_ = true;
            // What is queued may still go out for a moment; a connection being made is given up.
            give_up_at_us_ = now_us() + (up_ ? drain_timeout_us : 0);
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    OutputCounts counts() const override
    {
        std::lock_guard lock(mutex_);
        return OutputCounts{true, sent_, dropped_, reconnects_};
    }

private:
    struct Queued {
        AVPacket* packet = nullptr;
        int stream = 0;
    };

    double seconds(int64_t pts, int stream) const { return (double)pts * av_q2d(time_base_[stream]); }

    // Called with the lock held.
    void queue_packet(AVPacket* packet, int stream)
    {
        queue_.push_back(Queued{packet, stream});
        queued_bytes_ += (size_t)packet->size;
        wake_.notify_one();
    }

    // Called with the lock held.
    void lose_picture()
    {
        need_key_ = true;
        keyframe_wanted_ = true;
    }

    void say(const char* format, ...)
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        std::fprintf(stderr, "zelm: %s\n", line);
        std::fflush(stderr);
    }

    static int interrupted(void* self_pointer)
    {
        auto* self = static_cast<StreamOutput*>(self_pointer);
        int64_t now = now_us(), deadline = self->deadline_us_.load(), give_up = self->give_up_at_us_.load();
        return (deadline && now > deadline) || (give_up && now >= give_up);
    }

    bool connect(std::string& why)
    {
        AVFormatContext* c = nullptr;
        int r = avformat_alloc_output_context2(&c, format_, nullptr, url_.c_str());
        if (r < 0) {
            why = av_error_text(r);
            return false;
        }
        for (int i = 0; i < 2; i++) {
            AVStream* s = avformat_new_stream(c, nullptr);
            if (!s || avcodec_parameters_copy(s->codecpar, params_[i]) < 0) {
                avformat_free_context(c);
                why = "no memory";
                return false;
            }
            s->time_base = time_base_[i];
        }
        c->interrupt_callback = AVIOInterruptCB{interrupted, this};
        AVDictionary* protocol = nullptr;
        if (std::string(kind_.muxer) == "mpegts" && url_.rfind("icecast://", 0) == 0)
            av_dict_set(&protocol, "content_type", "video/mp2t", 0);
        if (url_.rfind("rtmp", 0) == 0) av_dict_set(&protocol, "tcp_nodelay", "1", 0);
        // SRT keeps its own buffers, measured in time.
        if (url_.rfind("srt://", 0) != 0) av_dict_set_int(&protocol, "send_buffer_size", send_buffer_bytes_, 0);
        int64_t started = now_us();
        deadline_us_ = started + connect_timeout_us;
        r = avio_open2(&c->pb, url_.c_str(), AVIO_FLAG_WRITE, &c->interrupt_callback, &protocol);
        av_dict_free(&protocol);
        if (r >= 0) {
            AVDictionary* muxer = nullptr;
            // A live stream has no length to write back at its start.
            if (std::string(kind_.muxer) == "flv") av_dict_set(&muxer, "flvflags", "no_duration_filesize", 0);
            r = avformat_write_header(c, &muxer);
            av_dict_free(&muxer);
            if (r >= 0) avio_flush(c->pb);
            if (r >= 0 && c->pb->error < 0) r = c->pb->error;
        }
        deadline_us_ = 0;
        if (r < 0) {
            why = now_us() - started >= connect_timeout_us ? "no answer" : av_error_text(r);
            close_context(c, false);
            return false;
        }
        context_ = c;
        return true;
    }

    void close_context(AVFormatContext* c, bool clean)
    {
        if (!c) return;
        deadline_us_ = now_us() + (clean ? drain_timeout_us : 1000000);
        if (clean) av_write_trailer(c);
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
        deadline_us_ = 0;
    }

    bool send(Queued& q, std::string& why)
    {
        AVStream* s = context_->streams[q.stream];
        av_packet_rescale_ts(q.packet, time_base_[q.stream], s->time_base);
        q.packet->stream_index = q.stream;
        int64_t started = now_us();
        deadline_us_ = started + write_timeout_us;
        int r = av_interleaved_write_frame(context_, q.packet);
        if (r >= 0 && context_->pb->error < 0) r = context_->pb->error;
        deadline_us_ = 0;
        av_packet_free(&q.packet);
        if (r < 0) {
            why = now_us() - started >= write_timeout_us ? "the server stopped reading" : av_error_text(r);
            return false;
        }
        if (q.stream == 0) {
            std::lock_guard lock(mutex_);
            sent_++;
        }
        return true;
    }

    // Called with the lock held: what waits for a connection that is gone.
    void drop_queue()
    {
        for (AVPacket*& sound : waiting_sound_) av_packet_free(&sound);
        waiting_sound_.clear();
        for (Queued& q : queue_) {
            if (q.stream == 0) dropped_++;
            av_packet_free(&q.packet);
        }
        queue_.clear();
        queued_bytes_ = 0;
    }

    // False when the run ends meanwhile.
    bool pause(double seconds)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return ending_; });
    }

    void run()
    {
        double pause_s = first_pause_s;
        int attempts = 0;
        bool ever_up = false;
        int64_t down_since = 0, last_told = 0;
        uint64_t dropped_before = 0;
        for (;;) {
            bool up;
            {
                std::lock_guard lock(mutex_);
                up = up_;
                if (!up && ending_) break;
            }
            if (!up) {
                std::string why;
                if (connect(why)) {
                    std::lock_guard lock(mutex_);
                    up_ = true;
                    lose_picture();
                    if (ever_up) {
                        reconnects_++;
                        say("the stream to %s is back after %.1f s; %llu frames left out", shown_.c_str(),
                            (double)(now_us() - down_since) / 1e6, (unsigned long long)(dropped_ - dropped_before));
                    } else {
                        say("streaming to %s", shown_.c_str());
                    }
                    ever_up = true;
                    attempts = 0;
                    pause_s = first_pause_s;
                    continue;
                }
                attempts++;
                if (attempts <= retries_told || now_us() - last_told >= 60000000) {
                    last_told = now_us();
                    if (!ever_up && attempts == 1)
                        say("cannot reach %s (%s); trying again in %.1f s", shown_.c_str(), why.c_str(), pause_s);
                    else say("%s is still down (%s); trying again in %.1f s", shown_.c_str(), why.c_str(), pause_s);
                }
                if (!pause(pause_s)) break;
                pause_s = std::min(pause_s * 2, longest_pause_s);
                continue;
            }
            Queued q;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty() || ending_; });
                if (queue_.empty()) break;
                q = queue_.front();
                queue_.pop_front();
                queued_bytes_ -= (size_t)q.packet->size;
            }
            std::string why;
            if (send(q, why)) continue;
            close_context(context_, false);
            context_ = nullptr;
            {
                std::lock_guard lock(mutex_);
                up_ = false;
                drop_queue();
                down_since = now_us();
                dropped_before = dropped_;
                attempts = 0;
                pause_s = first_pause_s;
                if (ending_) continue;
                say("the stream to %s is down (%s); trying again in %.1f s", shown_.c_str(), why.c_str(), pause_s);
            }
            if (!pause(pause_s)) break;
            pause_s = std::min(pause_s * 2, longest_pause_s);
        }
        std::lock_guard lock(mutex_);
        drop_queue();
        if (context_) {
            mutex_.unlock();
            close_context(context_, true);
            mutex_.lock();
            context_ = nullptr;
        }
    }

    std::string url_, shown_;
    ContainerKind kind_;
    const AVOutputFormat* format_ = nullptr;
    AVCodecParameters* params_[2] = {nullptr, nullptr};
    AVRational time_base_[2] = {};
    AVFormatContext* context_ = nullptr;  // the stream thread's
    std::atomic<int64_t> deadline_us_{0}, give_up_at_us_{0};
    std::atomic<bool> keyframe_wanted_{false};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    std::deque<AVPacket*> waiting_sound_;
    size_t queued_bytes_ = 0, max_bytes_ = 0;
    int64_t send_buffer_bytes_ = 0;
    bool up_ = false, need_key_ = true, ending_ = false;
    double key_s_ = 0;
    uint64_t sent_ = 0, dropped_ = 0, reconnects_ = 0;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<PacketOutput> open_stream_output(const std::string& url, const ContainerKind& kind,
                                                 const AVCodecContext* video, const AVCodecContext* audio)
{
    return std::make_unique<StreamOutput>(url, kind, video, audio);
}
