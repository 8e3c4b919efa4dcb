// An audio file's sound as the card takes it: stereo frames at 44100 Hz.
// libsndfile reads what it knows (wav, aiff, flac, ogg vorbis and opus, mp3:
// it is linked anyway and costs nothing more); FFmpeg's libraries, loaded as
// a module only then, read everything else: m4a (AAC, ALAC), WMA, opus and
// vorbis in other containers, the sound of a video, any channels and rate.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

class FileDecoder {
public:
    virtual ~FileDecoder() = default;
    // Up to `frames`; fewer once the file has ended or failed.
    virtual size_t read(float* stereo, size_t frames) = 0;
    // Why it ended early; empty at a clean end.
    virtual std::string failure() const = 0;
    // "PATH (48000 Hz, 2 channels)", with the codec when FFmpeg reads it.
    virtual std::string describe() const = 0;
    virtual double length_s() const = 0;
    // libsndfile reads the file, so the recorder can take its own samples too.
    virtual bool by_libsndfile() const = 0;
};

// Throws AudioSourceError with one line that says why the file gives no sound.
std::unique_ptr<FileDecoder> open_file_decoder(const std::string& path);
