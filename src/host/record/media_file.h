// The video file: FFmpeg's muxer with a video and a sound stream, encoded as
// the container asks (H.264 yuv420p with AAC or FLAC, VP9 with Opus). mp4 is
// written in fragments, so that a file cut short (a full disk, a kill) still
// plays up to the last whole fragment. Errors throw RecordError; after one,
// nothing more is written.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/record/record_settings.h"

struct AVFrame;

struct VideoFormat {
    int width = 1600, height = 1200;
    int tick_num = 1, tick_den = 70;  // seconds a frame number counts
    int keyframe_every = 140;         // frames
    int threads = 0;                  // the encoder's; 0: its own choice, at most 16
};

struct AudioFormat {
    int rate = 44100;
    int channels = 2;
};

class MediaFile {
public:
    virtual ~MediaFile() = default;
    // The picture the next write_video sends, writable.
    virtual AVFrame* picture() = 0;
    virtual void write_video(int64_t frame_number) = 0;
    // A yuv420p picture of the file's size, filled by the caller.
    virtual void write_video(AVFrame* picture, int64_t frame_number) = 0;
    // Such a picture to fill, from any thread: `reuse` made writable, or a new
    // one when it is null. free_picture gives it back.
    virtual AVFrame* writable_picture(AVFrame* reuse) = 0;
    virtual void free_picture(AVFrame* picture) = 0;
    // Interleaved floats at the AudioFormat's rate and channels.
    virtual void write_audio(const float* samples, size_t frames) = 0;
    // Drains the encoders and closes the file properly.
    virtual void finish() = 0;
    // The sound stream's rate and channels as written.
    virtual int audio_rate() const = 0;
    virtual int audio_channels() const = 0;
};

// Opens the file and writes its header: a path that cannot be written, or a
// disk already full, fails here. FFmpeg's libraries (some 25 MiB resident
// with what they pull in) come with the first file, from a module of their
// own beside the program: a run that records nothing never loads them.
// `path` names the file in messages and its extension picks the container;
// the bytes go to `written_to` when it is given (a recording's part file).
std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to = "");
