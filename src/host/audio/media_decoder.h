// Sound through FFmpeg's libraries: a file of any container and codec (m4a,
// ALAC, WMA, opus or vorbis in any container, the sound of a video), or an
// http(s) stream. The first audio stream is decoded, down-mixed to stereo and
// resampled once, by FFmpeg's resampler, to the card's 44100 Hz. FFmpeg lives
// in the media module beside the program, loaded with the first input that
// needs it, so a run without one stays small.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

struct MediaSound {
    std::string codec;  // FFmpeg's name for it: aac, alac, wmav2...
    int rate_hz = 0;    // as the stream holds it
    int channels = 0;
    double length_s = 0;  // 0: not known (a stream)
};

class MediaDecoder {
public:
    virtual ~MediaDecoder() = default;
    virtual const MediaSound& sound() const = 0;
    // Up to `frames` stereo frames at 44100 Hz; fewer only at the end or
    // after an error, which failure() then names.
    virtual size_t read(float* stereo, size_t frames) = 0;
    virtual std::string failure() const = 0;
};

// Opens `path` (a file or a URL) at its first audio stream. Throws
// AudioSourceError with why not, in a few words, for the caller to name the input. `stop` (may be null),
// set from another thread, makes a wait on the network give up.
std::unique_ptr<MediaDecoder> open_media_decoder(const std::string& path, const std::atomic<bool>* stop);
