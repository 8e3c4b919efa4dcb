/*
 * Encodes pictures and interleaved float sound and hands the packets to a PacketOutput, a file or
 * a stream as the container kind says. Pictures go straight to their encoder; sound passes the
 * resampler, then a FIFO that cuts it into encoder-sized frames. Both paths end in encode(), which
 * drains the encoder through one shared packet. The encoders open before the output, because the
 * output is built from their contexts. finish() empties the stages in the order sound flows
 * through them, and once finished_ or failed_ is set the write methods do nothing.
 */
#include "host/record/media_file.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "host/record/packet_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Looks the encoder up by name rather than by codec, since FFmpeg builds differ in the external
// encoders they include.
const AVCodec* encoder(const char* name)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw RecordError(std::string("this system's FFmpeg has no ") + name + " encoder");
    return codec;
}

}  // namespace

std::string av_error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The encoders through FFmpeg, for a file or a stream; in the program, loaded
// as a module of its own.
class FfmpegFile final : public MediaFile {
public:
    FfmpegFile(const std::string& path, const std::string& written_to, const VideoFormat& video,
               const AudioFormat& audio);
    ~FfmpegFile() override;
    FfmpegFile(const FfmpegFile&) = delete;
    FfmpegFile& operator=(const FfmpegFile&) = delete;

    AVFrame* picture() override;
    void write_video(int64_t frame_number) override;
    void write_video(AVFrame* picture, int64_t frame_number) override;
    AVFrame* writable_picture(AVFrame* reuse) override;
    // Only this method's copy of the pointer is nulled, so the caller must drop its own.
    void free_picture(AVFrame* picture) override { av_frame_free(&picture); }
    void write_audio(const float* samples, size_t frames) override;
    void stretch_audio(const SoundStretch& stretch) override;
    void finish() override;
    int audio_rate() const override;
    int audio_channels() const override;
    OutputCounts counts() const override { return output_ ? output_->counts() : OutputCounts{}; }

private:
    struct Stream;
    void open_video(const ContainerKind& kind, const VideoFormat& video);
    void open_audio(const ContainerKind& kind, const AudioFormat& audio);
    void encode(Stream& stream, AVFrame* frame);
    void encode_audio_frames(bool last);
    [[noreturn]] void fail(const std::string& what, int code);
    void release();

    // For messages only; a URL is kept here in the form shown_address gives it.
    std::string path_;
    const AVOutputFormat* format_ = nullptr;
    std::unique_ptr<Stream> video_, audio_;
    std::unique_ptr<PacketOutput> output_;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    // One pointer per plane, all into a single allocation that starts at the first.
    std::vector<uint8_t*> converted_;
    // In samples per channel; it only grows.
    int converted_capacity_ = 0;
    int frame_size_ = 0;
    int track_rate_ = 0;
    int width_ = 0, height_ = 0;
    int priming_ = 0;  // track samples still to leave out
    // Counted in samples at the encoder's rate, which is also its time base.
    int64_t audio_pts_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

struct FfmpegFile::Stream {
    AVCodecContext* codec = nullptr;
    // 0 is video and 1 is sound, the order in which FileOutput creates its streams.
    int index = 0;  // in the output
    ~Stream() { avcodec_free_context(&codec); }
};

FfmpegFile::FfmpegFile(const std::string& path, const std::string& written_to, const VideoFormat& video,
                       const AudioFormat& audio)
    : path_(path.find("://") == std::string::npos ? path : shown_address(path))
{
    // FFmpeg's own notes would mix into ours; its errors come back as codes.
    av_log_set_level(AV_LOG_QUIET);
    ContainerKind kind = container_for(path);
    try {
        format_ = av_guess_format(kind.muxer, nullptr, nullptr);
        if (!format_) throw RecordError(std::string("this system's FFmpeg cannot write ") + kind.muxer);
        open_video(kind, video);
        open_audio(kind, audio);
        packet_ = av_packet_alloc();
        if (!packet_) throw RecordError("out of memory for the encoders");
        output_ = kind.stream ? open_stream_output(path, kind, video_->codec, audio_->codec)
                              : open_file_output(path, written_to, kind, video_->codec, audio_->codec);
    } catch (...) {
        // A constructor that throws never has its destructor run, so whatever was already made is
        // released here.
        failed_ = true;
        release();
        throw;
    }
}

FfmpegFile::~FfmpegFile()
{
    // A caller that never called finish() still gets a closed file. The error is swallowed because
    // a destructor must not throw.
    if (output_ && !finished_ && !failed_) {
        try {
            finish();
        } catch (const RecordError&) {}
    }
    release();
}

void FfmpegFile::release()
{
    // The output goes first, as it was given the codec contexts that video_ and audio_ own.
    output_.reset();
    video_.reset();
    audio_.reset();
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    swr_free(&resampler_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    // av_samples_alloc puts all planes in one block, so freeing the first pointer frees them all.
    if (!converted_.empty()) av_freep(&converted_[0]);
    converted_.clear();
}

void FfmpegFile::fail(const std::string& what, int code)
{
    // Set before the throw, so that the destructor does not try to finish a broken output.
    failed_ = true;
    throw RecordError(what + ": " + av_error_text(code));
}

void FfmpegFile::open_video(const ContainerKind& kind, const VideoFormat& video)
{
    const char* name = kind.video_codec;
    const AVCodec* codec = encoder(name);
    video_ = std::make_unique<Stream>();
    video_->index = 0;
    AVCodecContext* c = video_->codec = avcodec_alloc_context3(codec);
    if (!c) throw RecordError("out of memory for the video stream");
    c->width = video.width;
    c->height = video.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One frame number is one tick, and the frame rate is the inverse: a tick of 1/70 second gives
    // 70 frames a second.
    c->time_base = AVRational{video.tick_num, video.tick_den};
    c->framerate = AVRational{video.tick_den, video.tick_num};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->gop_size = video.keyframe_every;
    // x264 on its own takes one and a half threads a core; past 16 at this
    // size they only add pictures in flight (some 200 MiB at 22 threads on
    // 15 cores) and no speed, so the automatic count stops there.
    // A stream only has to keep up with real time: four threads do that at
    // 1280x960 and 60 a second with room to spare, and each more one holds
    // pictures in flight for as long as the stream runs.
    int cores = (int)std::thread::hardware_concurrency();
    // Four cores give a file 6 threads and a stream 4. hardware_concurrency may return 0, which
    // max turns into one thread.
    c->thread_count = video.threads ? video.threads : std::min(kind.stream ? 4 : 16, std::max(1, cores * 3 / 2));
    // These only label the stream; the encoder converts nothing, so the caller's pixels must
    // already be BT.709 in limited range.
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_range = AVCOL_RANGE_MPEG;
    if (std::strcmp(name, "libx264") == 0) {
        // A stream must keep up in real time on two cores at 1280x960, with
        // a key frame exactly every gop_size frames (no extra ones at scene
        // cuts) and one at once when it asks after a gap.
        av_opt_set(c->priv_data, "preset", kind.stream ? "superfast" : "veryfast", 0);
        if (kind.stream) {
            av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
            av_opt_set(c->priv_data, "forced-idr", "1", 0);
            c->keyint_min = video.keyframe_every;
        }
        if (video.bitrate_kbps) {
            // The buffer holds two seconds at the full rate: 6000 kbit/s gives 12,000,000 bits.
            // The field is an int, hence the cap.
            c->bit_rate = c->rc_max_rate = (int64_t)video.bitrate_kbps * 1000;
            c->rc_buffer_size = (int)std::min<int64_t>(INT32_MAX, 2 * c->bit_rate);
        } else {
            av_opt_set(c->priv_data, "crf", "18", 0);
        }
    } else {
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set(c->priv_data, "cpu-used", "8", 0);
        av_opt_set(c->priv_data, "row-mt", "1", 0);
        if (video.bitrate_kbps) {
            c->bit_rate = (int64_t)video.bitrate_kbps * 1000;
        } else {
            av_opt_set(c->priv_data, "crf", "30", 0);
            // With a bit rate set, libvpx treats crf as a bound on quality under that rate; zero
            // makes it constant quality.
            c->bit_rate = 0;
        }
    }
    // Such containers keep the codec's parameter sets in their own header, so the encoder must be
    // told before it opens.
    if (format_->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) fail(std::string("cannot start the ") + name + " encoder", r);
    // Fixed from here on, so writable_picture can read them from any thread.
    width_ = c->width;
    height_ = c->height;
    picture_ = av_frame_alloc();
    picture_->format = c->pix_fmt;
    picture_->width = c->width;
    picture_->height = c->height;
    // The format and size must be set before this call. Rows may be padded, so code that fills the
    // picture has to step by linesize, not by width.
    r = av_frame_get_buffer(picture_, 0);
    if (r < 0) fail("no memory for a picture", r);
}

void FfmpegFile::open_audio(const ContainerKind& kind, const AudioFormat& audio)
{
    const char* name = kind.audio_codec;
    const AVCodec* codec = encoder(name);
    bool opus = std::strcmp(name, "libopus") == 0, flac = std::strcmp(name, "flac") == 0;
    audio_ = std::make_unique<Stream>();
    audio_->index = 1;
    AVCodecContext* c = audio_->codec = avcodec_alloc_context3(codec);
    if (!c) throw RecordError("out of memory for the sound stream");
    // The source's own rate where the codec takes it, else 48 kHz.
    int rate = audio.rate;
    // A null list means the encoder names no limits; otherwise the list ends with 0. Opus does not
    // list 44100, so such a track is written at 48000.
    if (codec->supported_samplerates) {
        bool taken = false;
        for (const int* r = codec->supported_samplerates; *r; r++) taken = taken || *r == rate;
        if (!taken) rate = 48000;
    }
    // The platforms take 44.1 and 48 kHz only.
    if (kind.stream && rate != 44100) rate = 48000;
    // The resampler mixes down what is cut here: six channels become two for Opus.
    int channels = std::clamp(audio.channels, 1, opus ? 2 : 8);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_rate = rate;
    c->sample_fmt = flac ? AV_SAMPLE_FMT_S32 : opus ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
    // FLAC takes its 24-bit samples in 32-bit words.
    if (flac) c->bits_per_raw_sample = 24;
    c->time_base = AVRational{1, rate};
    c->bit_rate = flac ? 0 : opus ? 160000 : 192000;
    if (format_->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) fail(std::string("cannot start the ") + name + " encoder", r);
    // The encoder's priming samples take the place of the track's first
    // ones (the intro's silence), so the written sound needs no edit list and
    // decodes sample for sample at the times it was placed.
    // A track that starts with sound keeps its first samples; the priming
    // then comes before them, and the container's edit list skips it.
    priming_ = audio_pts_ = audio.starts_with_sound ? 0 : c->initial_padding;

    // A frame size of 0 means the encoder takes frames of any length.
    int frame_size = frame_size_ = c->frame_size > 0 ? c->frame_size : 4096;
    sound_ = av_frame_alloc();
    sound_->format = c->sample_fmt;
    av_channel_layout_copy(&sound_->ch_layout, &c->ch_layout);
    sound_->sample_rate = rate;
    sound_->nb_samples = frame_size;
    r = av_frame_get_buffer(sound_, 0);
    if (r < 0) fail("no memory for sound", r);

    AVChannelLayout in_layout;
    av_channel_layout_default(&in_layout, audio.channels);
    r = swr_alloc_set_opts2(&resampler_, &c->ch_layout, c->sample_fmt, rate, &in_layout, AV_SAMPLE_FMT_FLT, audio.rate,
                            0, nullptr);
    // The resampler has its own copy of the layout. Freeing ours before r is checked covers the
    // failure path too.
    av_channel_layout_uninit(&in_layout);
    if (r >= 0) r = swr_init(resampler_);
    track_rate_ = audio.rate;
    if (r < 0) fail("cannot convert the sound", r);
    // Only a starting size: the FIFO grows when a write needs more.
    fifo_ = av_audio_fifo_alloc(c->sample_fmt, channels, frame_size * 2);
    if (!fifo_) throw RecordError("no memory for sound");
}

int FfmpegFile::audio_rate() const { return audio_->codec->sample_rate; }
int FfmpegFile::audio_channels() const { return audio_->codec->ch_layout.nb_channels; }

AVFrame* FfmpegFile::picture()
{
    // The encoder may still hold the buffer of the last picture sent; in that case this moves the
    // frame to a fresh copy, so drawing cannot alter a queued picture.
    int r = av_frame_make_writable(picture_);
    if (r < 0) fail("no memory for a picture", r);
    return picture_;
}

void FfmpegFile::write_video(int64_t frame_number) { write_video(picture_, frame_number); }

// Takes over `frame`: on failure it is freed and the caller's pointer is dead. Errors are thrown
// directly, not through fail(), so that a call from another thread does not touch failed_.
AVFrame* FfmpegFile::writable_picture(AVFrame* frame)
{
    if (frame) {
        if (av_frame_make_writable(frame) >= 0) return frame;
        av_frame_free(&frame);
        throw RecordError("no memory for a picture");
    }
    frame = av_frame_alloc();
    if (!frame) throw RecordError("no memory for a picture");
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        throw RecordError("no memory for a picture");
    }
    return frame;
}

void FfmpegFile::write_video(AVFrame* picture, int64_t frame_number)
{
    if (failed_ || finished_) return;
    picture->pts = frame_number;
    picture->pict_type = output_->wants_keyframe() ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    encode(*video_, picture);
}

void FfmpegFile::write_audio(const float* samples, size_t frames)
{
    if (failed_ || finished_ || frames == 0) return;
    // An upper bound that includes samples the resampler still holds from earlier calls.
    int wanted = swr_get_out_samples(resampler_, (int)frames);
    if (wanted > converted_capacity_) {
        if (!converted_.empty()) av_freep(&converted_[0]);
        // Eight pointers cover the most channels open_audio allows; packed formats use just the
        // first. The old content is not needed, as each call moves its samples to the FIFO.
        converted_.assign(8, nullptr);
        int r = av_samples_alloc(converted_.data(), nullptr, audio_channels(), wanted, audio_->codec->sample_fmt, 0);
        if (r < 0) fail("no memory for sound", r);
        converted_capacity_ = wanted;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    int n = swr_convert(resampler_, converted_.data(), converted_capacity_, in, (int)frames);
    if (n < 0) fail("cannot convert the sound", n);
    // The priming may span several calls: with 1024 to drop and 441 samples a call, two calls
    // vanish whole, and the third loses 142 and moves its other 299 to the front.
    int skip = std::min(n, priming_);
    if (skip > 0) {
        priming_ -= skip;
        n -= skip;
        int bytes = av_get_bytes_per_sample(audio_->codec->sample_fmt);
        bool planar = av_sample_fmt_is_planar(audio_->codec->sample_fmt);
        // For stereo floats a sample step is 4 bytes in each of two planes, or 8 bytes in one
        // packed plane.
        int planes = planar ? audio_channels() : 1, per_sample = planar ? bytes : bytes * audio_channels();
        for (int p = 0; p < planes; p++)
            std::memmove(converted_[p], converted_[p] + (size_t)skip * per_sample, (size_t)n * per_sample);
    }
    if (n > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_.data()), n) < n)
        throw RecordError("no memory for sound");
    encode_audio_frames(false);
}

void FfmpegFile::stretch_audio(const SoundStretch& stretch)
{
    if (failed_ || finished_ || stretch.over <= 0) return;
    // The resampler counts both in the samples it makes; at equal rates it
    // starts resampling here, seamlessly (it holds nothing back until then).
    int64_t rate = audio_rate();
    // From the track's rate to the encoder's: 10 samples over 44100 become 11 over 48000.
    int64_t samples = av_rescale(stretch.samples, rate, track_rate_),
            over = av_rescale(stretch.over, rate, track_rate_);
    // Rescaling can round `over` down to 0, so it is held to at least 1, and the change to at most
    // half of it either way.
    over = std::clamp<int64_t>(over, 1, INT32_MAX);
    samples = std::clamp<int64_t>(samples, -over / 2, over / 2);
    // Applies from the next conversion and replaces a compensation still under way.
    int r = swr_set_compensation(resampler_, (int)samples, (int)over);
    if (r < 0) fail("cannot stretch the sound", r);
}

// Sends whole frames and leaves the rest for the next call, unless `last` is set. With 2500
// samples and frames of 1024, two frames go out and 452 samples wait; at the end they go as one
// short frame.
void FfmpegFile::encode_audio_frames(bool last)
{
    const int frame_size = frame_size_;
    while (av_audio_fifo_size(fifo_) >= frame_size || (last && av_audio_fifo_size(fifo_) > 0)) {
        int r = av_frame_make_writable(sound_);
        if (r < 0) fail("no memory for sound", r);
        int n = std::min(av_audio_fifo_size(fifo_), frame_size);
        sound_->nb_samples = n;
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), n);
        sound_->pts = audio_pts_;
        audio_pts_ += n;
        encode(*audio_, sound_);
        // Restored because av_frame_make_writable sizes a new buffer by nb_samples; a short count
        // would leave too little room for a full frame.
        sound_->nb_samples = frame_size;
    }
}

// A null frame starts the encoder's flush. Draining until EAGAIN after each send leaves the
// encoder ready to accept the next frame.
void FfmpegFile::encode(Stream& stream, AVFrame* frame)
{
    int r = avcodec_send_frame(stream.codec, frame);
    if (r < 0) fail("cannot encode " + path_, r);
    for (;;) {
        r = avcodec_receive_packet(stream.codec, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) fail("cannot encode " + path_, r);
        try {
            output_->write(packet_, stream.index);
        } catch (const RecordError&) {
            // The output throws by itself, without passing fail(), so the failure is noted here.
            failed_ = true;
            throw;
        }
        av_packet_unref(packet_);
    }
}

void FfmpegFile::finish()
{
    if (finished_ || failed_) return;
    if (converted_capacity_ > 0) {
        // A null input makes the resampler give up the samples it was holding back; they must
        // reach the FIFO before its last frames are cut.
        int n = swr_convert(resampler_, converted_.data(), converted_capacity_, nullptr, 0);
        if (n > 0) av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_.data()), n);
    }
    encode_audio_frames(true);
    encode(*audio_, nullptr);
    encode(*video_, nullptr);
    // Set before the output closes, so that neither a second call nor the destructor ends the file
    // twice.
    finished_ = true;
    try {
        output_->finish();
    } catch (const RecordError&) {
        failed_ = true;
        throw;
    }
}

// The module's one entry (the program finds it by name); errors throw RecordError.
extern "C" MediaFile* zelm_open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to)
{
    // The caller owns the returned object. `path` still picks the container when the bytes go
    // elsewhere.
    return new FfmpegFile(path, written_to.empty() ? path : written_to, video, audio);
}
