// FFmpeg's side of media_decoder.h: in the program, part of the media module.
#include "host/audio/media_decoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/audio/audio_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}


namespace {

constexpr int out_rate_hz = (int)AudioInput::rate_hz;

// av_strerror() writes a generic message even for a code it does not know, so the text is usable
// without checking its result.
std::string av_error(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Decides whether network timeouts are set and how EINVAL is worded.
bool is_url(const std::string& path) { return path.find("://") != std::string::npos; }

// FFmpeg polls this during blocking input; 1 makes the call give up with an error. A null `stop`,
// as for files, means it is not interrupted.
int interrupted(void* stop) { return stop && static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }

// Packets go from format_ to codec_, frames from there through resampler_ into out_, and read()
// copies from out_. All of it happens inside the caller's read(), with no thread of its own here.
class FfmpegDecoder final : public MediaDecoder {
public:
    FfmpegDecoder(const std::string& path, const std::atomic<bool>* stop);
    ~FfmpegDecoder() override;
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    const MediaSound& sound() const override { return sound_; }
    size_t read(float* stereo, size_t frames) override;
    std::string failure() const override { return failure_; }

private:
    [[noreturn]] void refuse(const std::string& why);
    void release();
    void open_stream();
    std::string other_streams() const;
    bool decode_more();  // false at the end
    void convert(const AVFrame* frame);
    void set_up_resampler(const AVFrame* frame);

    std::string path_;
    MediaSound sound_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* resampler_ = nullptr;
    // The layout, rate and sample format of the frames resampler_ was built for; a frame that
    // differs in any of them has it rebuilt.
    AVChannelLayout resampler_layout_{};
    int resampler_rate_ = 0, resampler_format_ = -1;
    int stream_ = -1;
    std::vector<float> out_;  // converted, not yet read
    // Counts floats, not frames: two for each stereo frame.
    size_t out_pos_ = 0;
    // Three stages of the end: no more packets to read, no more frames from the codec, and the
    // resampler's tail taken.
    bool draining_ = false, drained_ = false, flushed_ = false;
    std::string failure_;
};

// A constructor that throws does not get its destructor run, so failures here and in open_stream()
// leave through refuse(), which frees what exists so far.
FfmpegDecoder::FfmpegDecoder(const std::string& path, const std::atomic<bool>* stop) : path_(path)
{
    // This level is global to the FFmpeg libraries in the process, not to this decoder.
    av_log_set_level(AV_LOG_QUIET);
    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!format_ || !packet_ || !frame_) refuse("out of memory");
    // Set before the open, so that a stalled connection attempt can be interrupted too.
    format_->interrupt_callback = AVIOInterruptCB{interrupted, const_cast<std::atomic<bool>*>(stop)};
    AVDictionary* options = nullptr;
    if (is_url(path)) {
        avformat_network_init();
        // A station that stops sending is noticed, not waited for.
        av_dict_set(&options, "rw_timeout", "5000000", 0);
        // Both values are in microseconds, so 5 seconds.
        av_dict_set(&options, "timeout", "5000000", 0);
    }
    int r = avformat_open_input(&format_, path.c_str(), nullptr, &options);
    // The open leaves the options it did not use in the dictionary, so it is freed after success
    // and failure alike.
    av_dict_free(&options);
    if (r < 0) {
        format_ = nullptr;  // freed by the failed open
        if (r == AVERROR_INVALIDDATA || (r == AVERROR(EINVAL) && !is_url(path)))
            refuse("it is no sound or video file that FFmpeg knows");
        refuse(av_error(r));
    }
    open_stream();
}

FfmpegDecoder::~FfmpegDecoder() { release(); }

// Each of these calls accepts a null pointer or empty layout and leaves one behind, so a
// half-built decoder can be released.
void FfmpegDecoder::release()
{
    swr_free(&resampler_);
    av_channel_layout_uninit(&resampler_layout_);
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avformat_close_input(&format_);
}

// Callers build `why` as a string beforehand, so it does not depend on the contexts freed here.
void FfmpegDecoder::refuse(const std::string& why)
{
    release();
    throw AudioSourceError(why);
}

void FfmpegDecoder::open_stream()
{
    int r = avformat_find_stream_info(format_, nullptr);
    // What a name's extension had FFmpeg try finds nothing it knows in the bytes.
    if (r == AVERROR_INVALIDDATA || (r == AVERROR(EINVAL) && !is_url(path_)))
        refuse("it is no sound or video file that FFmpeg knows");
    if (r < 0) refuse(av_error(r));
    // The first audio stream wins and every other stream is discarded, further audio included:
    // with video, audio, audio, stream_ becomes 1.
    for (unsigned i = 0; i < format_->nb_streams; i++) {
        AVStream* s = format_->streams[i];
        if (stream_ < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) stream_ = (int)i;
        else s->discard = AVDISCARD_ALL;  // a video's pictures are never decoded
    }
    if (stream_ < 0) refuse("it holds no sound" + other_streams());
    AVStream* s = format_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec)
        refuse(std::string("this FFmpeg has no decoder for its ") + avcodec_get_name(s->codecpar->codec_id) + " sound");
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) refuse("out of memory");
    // The codec context needs the stream's parameters, such as its extra header data, before it is
    // opened.
    r = avcodec_parameters_to_context(codec_, s->codecpar);
    if (r >= 0) r = avcodec_open2(codec_, codec, nullptr);
    if (r < 0) refuse(std::string("cannot decode its ") + codec->name + " sound: " + av_error(r));
    sound_.codec = codec->name;
    sound_.rate_hz = codec_->sample_rate;
    sound_.channels = codec_->ch_layout.nb_channels;
    // Stream durations count in the stream's time base: 441000 units of 1/44100 s are 10 s. The
    // container's own duration is the fallback; with neither, length_s keeps its initial value.
    if (s->duration != AV_NOPTS_VALUE) sound_.length_s = (double)s->duration * av_q2d(s->time_base);
    else if (format_->duration != AV_NOPTS_VALUE) sound_.length_s = (double)format_->duration / AV_TIME_BASE;
    if (sound_.rate_hz <= 0 || sound_.channels <= 0) refuse("it holds no sound (an empty audio stream)");
}

// Names each kind once for the refusal: two video streams and a subtitle give ", only video and
// subtitle"; no streams give an empty string.
std::string FfmpegDecoder::other_streams() const
{
    std::string kinds;
    for (unsigned i = 0; i < format_->nb_streams; i++) {
        const char* kind = av_get_media_type_string(format_->streams[i]->codecpar->codec_type);
        std::string k = kind ? kind : "unknown";
        if (kinds.find(k) != std::string::npos) continue;
        kinds += (kinds.empty() ? "" : " and ") + k;
    }
    return kinds.empty() ? "" : ", only " + kinds;
}

// Called for each frame, and returns at once while the input format stays the same.
void FfmpegDecoder::set_up_resampler(const AVFrame* frame)
{
    if (resampler_ && frame->sample_rate == resampler_rate_ && frame->format == resampler_format_ &&
        av_channel_layout_compare(&frame->ch_layout, &resampler_layout_) == 0)
        return;
    // A stream may change its rate or channels on the way (a radio's next song).
    swr_free(&resampler_);
    av_channel_layout_uninit(&resampler_layout_);
    AVChannelLayout in{};
    // An unspecified order gives just a channel count, so the usual layout for that count is
    // assumed, stereo for 2.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else av_channel_layout_copy(&in, &frame->ch_layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLT, out_rate_hz, &in,
                                (AVSampleFormat)frame->format, frame->sample_rate, 0, nullptr);
    // FFmpeg spreads mono at -3 dB a side; the card hears it whole on both, as from any other source.
    static const double mono_to_both[2] = {1.0, 1.0};
    // The matrix has to be set before swr_init(), which fixes the mix. A mono sample of 0.5
    // becomes 0.5 on both sides.
    if (r >= 0 && in.nb_channels == 1) r = swr_set_matrix(resampler_, mono_to_both, 1);
    if (r >= 0) r = swr_init(resampler_);
    // Keeps the frame's layout as it came, not the assumed one in `in`; otherwise a stream with
    // unspecified order would differ at every frame and have its resampler rebuilt each time.
    av_channel_layout_copy(&resampler_layout_, &frame->ch_layout);
    av_channel_layout_uninit(&in);
    resampler_rate_ = frame->sample_rate;
    resampler_format_ = frame->format;
    if (r < 0) {
        // Without a resampler convert() adds nothing, and the next frame tries the setup again.
        swr_free(&resampler_);
        failure_ = "cannot convert its sound: " + av_error(r);
    }
}

// Appends one frame to out_ at the card's rate; a null frame fetches what the resampler still
// holds back.
void FfmpegDecoder::convert(const AVFrame* frame)
{
    if (frame) set_up_resampler(frame);
    if (!resampler_) return;
    int in = frame ? frame->nb_samples : 0;
    // This is an upper bound. out_ grows to it and is then cut to what was made: 1024 frames at
    // 48000 Hz become about 941 at 44100 Hz. A negative result counts as none.
    int room = swr_get_out_samples(resampler_, in);
    if (room <= 0) return;
    size_t at = out_.size();
    out_.resize(at + (size_t)room * 2);
    // Taken after the resize, which may move the buffer.
    uint8_t* dst = reinterpret_cast<uint8_t*>(out_.data() + at);
    int made = swr_convert(resampler_, &dst, room, frame ? (const uint8_t**)frame->extended_data : nullptr, in);
    out_.resize(at + (size_t)std::max(made, 0) * 2);
}

// Converts at most one frame per call. True does not promise samples, as the resampler may hold
// them back, and false may still leave its tail in out_, so read() checks out_ either way.
bool FfmpegDecoder::decode_more()
{
    for (;;) {
        int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            convert(frame_);
            av_frame_unref(frame_);
            return true;
        }
        if (r == AVERROR_EOF) {
            if (!flushed_ && resampler_) convert(nullptr);
            flushed_ = true;
            drained_ = true;
            return false;
        }
        // EAGAIN means that the codec wants another packet; any other error ends the sound.
        if (r != AVERROR(EAGAIN)) {
            failure_ = av_error(r);
            drained_ = true;
            return false;
        }
        if (draining_) {
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            // A read error is noted but still starts the draining, so frames already inside the
            // codec are heard before the failure shows.
            if (r != AVERROR_EOF) failure_ = av_error(r);
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            r = avcodec_send_packet(codec_, packet_);
            // A damaged packet is skipped, as players do.
            (void)r;
        }
        // av_read_frame() hands over a reference each time, so packets of other streams are
        // released as well.
        av_packet_unref(packet_);
    }
}

// Fills the whole request unless the sound has ended or failed, so a short count means the end.
size_t FfmpegDecoder::read(float* stereo, size_t frames)
{
    size_t made = 0;
    while (made < frames) {
        size_t ready = (out_.size() - out_pos_) / 2;
        if (ready == 0) {
            // Everything converted has been read, so the buffer starts over instead of growing
            // with the length of the sound.
            out_.clear();
            out_pos_ = 0;
            if (drained_ || !decode_more()) {
                // The last decode_more() returns false yet may have added the resampler's tail:
                // that is read first, and the loop breaks on the next pass, when out_ is empty.
                if ((out_.size() - out_pos_) == 0) break;
            }
            continue;
        }
        size_t n = std::min(ready, frames - made);
        std::memcpy(stereo + made * 2, out_.data() + out_pos_, n * 2 * sizeof(float));
        out_pos_ += n * 2;
        made += n;
    }
    return made;
}

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up by name. The caller owns the returned
// decoder; the constructor's AudioSourceError passes through.
extern "C" MediaDecoder* zelm_open_media_decoder(const std::string& path, const std::atomic<bool>* stop)
{
    return new FfmpegDecoder(path, stop);
}
