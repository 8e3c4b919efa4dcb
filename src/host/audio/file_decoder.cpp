/*
 * Turns a path into a decoder that hands out stereo frames, and turns every refusal it makes
 * itself into a one-line reason. open_file_decoder() first rules out missing paths, folders and
 * empty files, then tries libsndfile, then FFmpeg. With libsndfile, read() pulls through the
 * resampler, which calls decode() back for raw samples; the FFmpeg wrapper forwards to a
 * MediaDecoder. Callers learn of an end from a short read and then ask failure() whether it was
 * clean.
 */
#include "host/audio/file_decoder.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/convert.h"
#include "host/audio/media_decoder.h"
#include "host/audio/pipe_wait.h"
#include "host/audio/resampler.h"
#include "host/run/shown_text.h"
#include "host/window/stderr_hold.h"

namespace {

// Its first bytes are all printable text (ASCII or UTF-8, with line ends and tabs).
bool looks_like_text(const std::string& path)
{
    // A file that cannot be opened leaves gcount() at 0, so it counts as not being text.
    std::ifstream in(path, std::ios::binary);
    char bytes[4096];
    in.read(bytes, sizeof bytes);
    std::streamsize n = in.gcount();
    if (n <= 0) return false;
    for (std::streamsize i = 0; i < n; i++) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, fall below
        // 0x20 and make accented text look binary.
        unsigned char c = (unsigned char)bytes[i];
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
        if (c == 0x7f) return false;
    }
    return true;
}

std::string channels_text(int channels)
{
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

// Owns the SNDFILE from construction on. The resampler's callback holds `this`, so an object must
// stay where it was built.
class SndfileDecoder : public FileDecoder {
public:
    SndfileDecoder(SNDFILE* file, const SF_INFO& info, const std::string& path)
        : file_(file),
          info_(info),
          path_(path),
          samples_(2048 * (size_t)info.channels),
          resampler_((unsigned)info.samplerate, AudioInput::rate_hz,
                     [this](float* stereo, size_t n) { return decode(stereo, n); })
    {}
    ~SndfileDecoder() override { sf_close(file_); }

    size_t read(float* stereo, size_t frames) override { return resampler_.pull(stereo, frames); }
    std::string failure() const override { return failure_; }
    std::string describe() const override
    {
        return shown(path_) + " (" + std::to_string(info_.samplerate) + " Hz, " + channels_text(info_.channels) + ")";
    }
    double length_s() const override { return (double)info_.frames / info_.samplerate; }
    bool by_libsndfile() const override { return true; }

private:
    // The resampler's source: up to `frames` at the file's own rate, 0 once it has ended.
    size_t decode(float* stereo, size_t frames)
    {
        if (ended_) return 0;
        size_t channels = (size_t)info_.channels;
        // samples_ has room for 2048 frames whatever the channel count, so a request for 5000 gets
        // at most 2048 and the resampler has to ask again.
        frames = std::min(frames, samples_.size() / channels);
        sf_count_t got = sf_readf_float(file_, samples_.data(), (sf_count_t)frames);
        if (got <= 0) {
            // Latched, so later calls return 0 without touching the file or changing failure_.
            ended_ = true;
            if (sf_error(file_) != SF_ERR_NO_ERROR) failure_ = sf_strerror(file_);
            return 0;
        }
        to_stereo(samples_.data(), SampleType::f32, (unsigned)channels, (size_t)got, stereo);
        return (size_t)got;
    }

    SNDFILE* file_;
    SF_INFO info_;
    std::string path_;
    std::vector<float> samples_;
    Resampler resampler_;
    bool ended_ = false;
    std::string failure_;
};

class FfmpegFileDecoder : public FileDecoder {
public:
    FfmpegFileDecoder(std::unique_ptr<MediaDecoder> decoder, const std::string& path)
        : decoder_(std::move(decoder)), path_(path)
    {}
    size_t read(float* stereo, size_t frames) override { return decoder_->read(stereo, frames); }
    std::string failure() const override { return decoder_->failure(); }
    std::string describe() const override
    {
        // The rate and channels shown are the stream's own, not those of the frames read() gives.
        const MediaSound& s = decoder_->sound();
        return shown(path_) + " (" + s.codec + ", " + std::to_string(s.rate_hz) + " Hz, " + channels_text(s.channels) +
               ")";
    }
    double length_s() const override { return decoder_->sound().length_s; }
    bool by_libsndfile() const override { return false; }

private:
    std::unique_ptr<MediaDecoder> decoder_;
    std::string path_;
};

// stat() follows symbolic links, so a link to a pipe counts as one; a failed stat() counts as no
// pipe.
bool is_pipe(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

std::unique_ptr<FileDecoder> open_file_decoder(const std::string& path)
{
    std::error_code ec;
    // The overloads taking `ec` do not throw filesystem_error, so a path that cannot be looked up
    // is reported here as missing.
    if (!std::filesystem::exists(path, ec))
        throw AudioSourceError("cannot open input " + shown(path) + ": no such file");
    if (std::filesystem::is_directory(path, ec))
        throw AudioSourceError("cannot open input " + shown(path) + ": it is a folder");
    // Regular files alone are judged by size: a pipe or device has no meaningful one.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0)
        throw AudioSourceError("cannot read input " + shown(path) + ": it is empty");
    PipeWaitNotice notice(path);
    // A pipe can be opened only once for what its writer sends: FFmpeg reads any kind from it.
    if (!is_pipe(path)) {
        // libsndfile wants the format field zero when it opens a file for reading.
        SF_INFO info{};
        SNDFILE* file = nullptr;
        {
            // Its decoders' own remarks (mpg123's on an mp3's header) stay off the terminal.
            StderrHold hold;
            file = sf_open(path.c_str(), SFM_READ, &info);
        }
        if (file) {
            // decode() divides by the channels and length_s() by the rate, so neither may be zero.
            // A file that fails this is closed and goes to FFmpeg.
            if (info.channels >= 1 && info.samplerate >= 1) return std::make_unique<SndfileDecoder>(file, info, path);
            sf_close(file);
        }
    }
    try {
        return std::make_unique<FfmpegFileDecoder>(open_media_decoder(path, nullptr), path);
    } catch (const AudioSourceError& e) {
        // The pipe test comes first because looks_like_text() opens the path again, which on a
        // pipe could block or swallow data.
        if (!is_pipe(path) && looks_like_text(path))
            throw AudioSourceError("cannot read input " + shown(path) + ": it is text, not sound");
        throw AudioSourceError("cannot read input " + shown(path) + ": " + e.what());
    }
}
