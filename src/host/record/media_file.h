// The video file: FFmpeg's muxer with a video and a sound stream, encoded as
// the container asks (H.264 yuv420p with AAC or FLAC, VP9 with Opus). mp4 is
// written in fragments, so that a file cut short (a full disk, a kill) still
// plays up to the last whole fragment. Errors throw RecordError; after one,
// nothing more is written.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/record/record_settings.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct AVAudioFifo;

struct VideoFormat {
    int width = 1600, height = 1200;
    int tick_num = 1, tick_den = 70;  // seconds a frame number counts
    int keyframe_every = 140;         // frames
};

struct AudioFormat {
    int rate = 44100;
    int channels = 2;
};

class MediaFile {
public:
    // Opens the file and writes its header: a path that cannot be written, or
    // a disk already full, fails here.
    MediaFile(const std::string& path, const VideoFormat& video, const AudioFormat& audio);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    // The picture the next write_video sends, writable.
    AVFrame* picture();
    void write_video(int64_t frame_number);
    // Interleaved floats at the AudioFormat's rate and channels.
    void write_audio(const float* samples, size_t frames);
    // Drains the encoders and closes the file properly.
    void finish();
    // The sound stream's rate and channels as written.
    int audio_rate() const;
    int audio_channels() const;

private:
    struct Stream;
    void open_video(const char* codec, const VideoFormat& video);
    void open_audio(const char* codec, const AudioFormat& audio);
    void encode(Stream& stream, AVFrame* frame);
    void encode_audio_frames(bool last);
    [[noreturn]] void fail(const std::string& what, int code);
    void release();

    std::string path_;
    AVFormatContext* format_ = nullptr;
    std::unique_ptr<Stream> video_, audio_;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    std::vector<uint8_t*> converted_;
    int converted_capacity_ = 0;
    int frame_size_ = 0;
    int priming_ = 0;  // track samples still to leave out
    int64_t audio_pts_ = 0;
    bool header_written_ = false;
    bool finished_ = false;
    bool failed_ = false;
};
