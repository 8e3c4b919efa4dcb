// The video file or stream: FFmpeg's encoders for a picture and a sound
// stream as the container asks (H.264 yuv420p with AAC or FLAC, VP9 with
// Opus), into a file or to a server (packet_output.h). Errors throw
// RecordError; after one, nothing more is written.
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
    int bitrate_kbps = 0;             // 0: a constant quality
};

struct AudioFormat {
    int rate = 44100;
    int channels = 2;
    // The track starts with sound (the intro left out): the encoder's
    // priming may not take the place of its first samples.
    bool starts_with_sound = false;
};

// The next `over` samples of sound (at the AudioFormat's rate) come out as
// over + samples: a little slower, or faster where `samples` is negative.
struct SoundStretch {
    int64_t samples = 0;
    int64_t over = 0;
};

// A stream's figures (all zero for a file): video frames handed to the
// server, frames left out while it was away or behind, connections made again.
struct OutputCounts {
    bool stream = false;
    uint64_t sent = 0, dropped = 0, reconnects = 0;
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
    virtual void stretch_audio(const SoundStretch& stretch) = 0;
    // Drains the encoders and closes the file properly.
    virtual void finish() = 0;
    // The sound stream's rate and channels as written.
    virtual int audio_rate() const = 0;
    virtual int audio_channels() const = 0;
    virtual OutputCounts counts() const = 0;
};

// Opens the file and writes its header: a path that cannot be written, or a
// disk already full, fails here. A stream's URL starts connecting beside the
// run and fails here only if its encoders cannot start. FFmpeg's libraries (some 25 MiB resident
// with what they pull in) come with the first file, from a module of their
// own beside the program: a run that records nothing never loads them.
// `path` names the file in messages and its extension picks the container;
// the bytes go to `written_to` when it is given (a recording's part file).
std::unique_ptr<MediaFile> open_media_file(const std::string& path, const VideoFormat& video, const AudioFormat& audio,
                                           const std::string& written_to = "");
