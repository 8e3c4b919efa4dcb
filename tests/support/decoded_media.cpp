/*
 * Demuxes a file with FFmpeg and runs its video and sound packets through two decoders that share
 * one packet and one frame. Pictures leave through the callback as they come out, while sound is
 * converted to interleaved float and appended to the caller's buffer. After the last packet both
 * decoders are flushed, since they may still hold frames. A separate hash reduces a picture to one
 * number.
 */
#include "support/decoded_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

struct Decoder {
    AVCodecContext* codec = nullptr;
    int index = -1;
    ~Decoder() { avcodec_free_context(&codec); }
    // Picks the stream FFmpeg rates best for the type and sets a decoder up from its parameters.
    // False when there is no such stream, with index left negative and codec null, or when the
    // decoder does not open.
    bool open(AVFormatContext* format, AVMediaType type)
    {
        index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
        if (index < 0) return false;
        const AVCodec* c = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        codec = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
        codec->pkt_timebase = format->streams[index]->time_base;
        return avcodec_open2(codec, c, nullptr) >= 0;
    }
};

}  // namespace

bool decode_media(const std::string& path, const std::function<void(const DecodedPicture&)>& picture,
                  DecodedSound& sound, std::string& error)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error = "cannot open " + path;
        return false;
    }
    avformat_find_stream_info(format, nullptr);
    Decoder video, audio;
    bool have_video = video.open(format, AVMEDIA_TYPE_VIDEO), have_audio = audio.open(format, AVMEDIA_TYPE_AUDIO);
    SwrContext* to_float = nullptr;
    if (have_audio) {
        sound.rate = audio.codec->sample_rate;
        sound.channels = audio.codec->ch_layout.nb_channels;
        // Layout and rate are the same on both sides, so only the sample format changes and each
        // input frame gives one output frame. The resize in drain counts on that.
        swr_alloc_set_opts2(&to_float, &audio.codec->ch_layout, AV_SAMPLE_FMT_FLT, sound.rate, &audio.codec->ch_layout,
                            audio.codec->sample_fmt, sound.rate, 0, nullptr);
        swr_init(to_float);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool first_sound = true;
    auto drain = [&](Decoder& d) {
        while (avcodec_receive_frame(d.codec, frame) >= 0) {
            AVRational tb = format->streams[d.index]->time_base;
            double t = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp * av_q2d(tb);
            if (&d == &video) {
                // The planes point into the shared frame, which is unreferenced right after, so
                // the callback must copy whatever it wants to keep.
                DecodedPicture p{t,
                                 frame->width,
                                 frame->height,
                                 {frame->data[0], frame->data[1], frame->data[2]},
                                 {frame->linesize[0], frame->linesize[1], frame->linesize[2]}};
                picture(p);
            } else {
                if (first_sound) sound.start_s = t;
                first_sound = false;
                size_t at = sound.samples.size();
                sound.samples.resize(at + (size_t)frame->nb_samples * (size_t)sound.channels);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data() + at)};
                swr_convert(to_float, out, frame->nb_samples, (const uint8_t**)frame->extended_data, frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        Decoder* d = packet->stream_index == video.index && have_video   ? &video
                     : packet->stream_index == audio.index && have_audio ? &audio
                                                                         : nullptr;
        if (d && avcodec_send_packet(d->codec, packet) >= 0) drain(*d);
        av_packet_unref(packet);
    }
    // A null packet tells a decoder that input has ended, and drain then collects the frames it
    // held back.
    for (Decoder* d : {&video, &audio}) {
        if (d->codec == nullptr || d->index < 0) continue;
        avcodec_send_packet(d->codec, nullptr);
        drain(*d);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&to_float);
    avformat_close_input(&format);
    if (!have_video) error = path + " has no video stream";
    return have_video;
}

// Hashes width bytes of each row, not the stride, so padding cannot change the result. The chroma
// planes are half size both ways: 320x200 gives 64000 + 16000 + 16000 bytes.
uint64_t picture_hash(const DecodedPicture& p)
{
    uint64_t h = 1469598103934665603ull;
    for (int plane = 0; plane < 3; plane++) {
        int w = plane ? p.width / 2 : p.width, rows = plane ? p.height / 2 : p.height;
        for (int y = 0; y < rows; y++) {
            const uint8_t* row = p.planes[plane] + (size_t)y * p.strides[plane];
            for (int x = 0; x < w; x++) h = (h ^ row[x]) * 1099511628211ull;
        }
    }
    return h;
}
