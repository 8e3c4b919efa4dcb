// An audio file (whatever libsndfile reads: wav, flac, ogg, mp3...). Headless
// it is read at machine time, as fast as the card asks. In a window it is
// played to the speakers, and the block the speakers get goes into the ring
// the card reads from, so the card records what is heard.
#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio/convert.h"
#include "host/audio/live_feed.h"
#include "host/audio/pipe_wait.h"
#include "host/run/shown_text.h"
#include "host/audio/resampler.h"
#include "host/audio/source_end.h"
#include "host/audio/sources.h"
#include "host/window/stderr_hold.h"

namespace {

// Stereo frames at 44100 Hz out of the file.
class Decoder {
public:
    Decoder(SNDFILE* file, const SF_INFO& info, SourceEnd& end)
        : file_(file),
          channels_((unsigned)info.channels),
          samples_(2048 * (size_t)info.channels),
          resampler_((unsigned)info.samplerate, AudioInput::rate_hz,
                     [this](float* stereo, size_t n) { return decode(stereo, n); }),
          end_(end)
    {}
    ~Decoder() { sf_close(file_); }

    // Up to `frames`; fewer once the file has ended or failed.
    size_t pull(float* stereo, size_t frames) { return resampler_.pull(stereo, frames); }

private:
    size_t decode(float* stereo, size_t frames)
    {
        if (end_.happened()) return 0;
        frames = std::min(frames, samples_.size() / channels_);
        sf_count_t got = sf_readf_float(file_, samples_.data(), (sf_count_t)frames);
        if (got <= 0) {
            if (sf_error(file_) != SF_ERR_NO_ERROR) end_.failed(sf_strerror(file_));
            else end_.ended("end of file");
            return 0;
        }
        to_stereo(samples_.data(), SampleType::f32, channels_, (size_t)got, stereo);
        return (size_t)got;
    }

    SNDFILE* file_;
    unsigned channels_;
    std::vector<float> samples_;
    Resampler resampler_;
    SourceEnd& end_;
};

std::string file_description(const std::string& path, const SF_INFO& info)
{
    return path + " (" + std::to_string(info.samplerate) + " Hz, " + std::to_string(info.channels) +
           (info.channels == 1 ? " channel)" : " channels)");
}

// Read at machine time.
class FileSource : public AudioSource {
public:
    FileSource(SNDFILE* file, const SF_INFO& info, const std::string& path)
        : end_(path), decoder_(file, info, end_), description_(file_description(path, info)), path_(path)
    {}

    size_t read(float* stereo, size_t frames) override
    {
        size_t made = decoder_.pull(stereo, frames);
        finished_ = finished_ || made < frames;
        return end_.silence_after(stereo, made, frames);
    }
    bool live() const override { return false; }
    std::string describe() const override { return description_; }
    bool finished() const override { return finished_; }
    std::string file_read_in_step() const override { return path_; }

private:
    SourceEnd end_;
    Decoder decoder_;
    std::string description_;
    std::string path_;
    bool finished_ = false;
};

// Played to the speakers; the card reads what they were given.
class PlayedFileSource : public AudioSource {
public:
    PlayedFileSource(SNDFILE* file, const SF_INFO& info, const std::string& path)
        : end_(path),
          decoder_(file, info, end_),
          description_(file_description(path, info) + ", played"),
          feed_(4096, 1024)
    {}
    ~PlayedFileSource() override
    {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        if (audio_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Opens the speakers, paused until start(); false with the reason in `why`.
    bool open_speakers(std::string& why)
    {
        // The audio drivers' own lines (ALSA's among them) stay out of the
        // terminal: SDL's error says what failed.
        StderrHold hold;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
            return false;
        }
        audio_started_ = true;
        SDL_AudioSpec want{};
        want.freq = AudioInput::rate_hz;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = play;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) why = SDL_GetError();
        return device_ != 0;
    }

    void start() override { SDL_PauseAudioDevice(device_, 0); }
    size_t read(float* stereo, size_t frames) override { return read_live(feed_, end_, stereo, frames); }
    bool live() const override { return false; }
    std::string describe() const override { return description_; }
    uint64_t underruns() const override { return feed_.underruns(); }
    uint64_t overruns() const override { return feed_.overruns(); }
    std::optional<FeedFigures> feed_figures() const override { return feed_.figures(); }

private:
    // SDL's audio thread.
    static void play(void* self, Uint8* stream, int bytes)
    {
        auto& me = *static_cast<PlayedFileSource*>(self);
        auto* stereo = reinterpret_cast<float*>(stream);
        size_t frames = (size_t)bytes / (2 * sizeof(float));
        size_t n = me.decoder_.pull(stereo, frames);
        std::fill(stereo + n * 2, stereo + frames * 2, 0.0f);
        me.feed_.ring().push(stereo, n);
    }

    SourceEnd end_;
    Decoder decoder_;
    std::string description_;
    LiveFeed feed_;
    bool audio_started_ = false;
    SDL_AudioDeviceID device_ = 0;
};

// The file kinds this libsndfile reads, by their usual extensions.
std::string readable_kinds()
{
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::vector<std::string> kinds;
    for (int i = 0; i < count; i++) {
        SF_FORMAT_INFO format{};
        format.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) != 0 || !format.extension) continue;
        std::string kind = format.extension;
        if (kind == "raw") continue;  // headerless: that is the raw pipe's job
        if (kind == "m1a") kind = "mp3";
        if (kind == "oga") kind = "ogg";
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    std::string list;
    for (auto& k : kinds) list += (list.empty() ? "" : ", ") + k;
    return list;
}

SNDFILE* open_sound_file(const std::string& path, SF_INFO& info)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw AudioSourceError("cannot open input " + path + ": no such file");
    if (std::filesystem::is_directory(path, ec))
        throw AudioSourceError("cannot open input " + path + ": it is a folder");
    info = SF_INFO{};
    SNDFILE* file = nullptr;
    {
        PipeWaitNotice notice(path);
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file)
        throw AudioSourceError("cannot read input " + shown(path) + ": " + sf_strerror(nullptr) + "\n  zelm reads " +
                               readable_kinds() + ";\n  any other sound comes through the raw pipe: ffmpeg -i " +
                               shown(path) + " -f s16le -ar 44100 -ac 2 - | zelm --input raw=-");
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        throw AudioSourceError("cannot read input " + path + ": it holds no sound");
    }
    return file;
}

}  // namespace

std::unique_ptr<AudioSource> make_file_source(const std::string& path, bool play)
{
    SF_INFO info;
    SNDFILE* file = open_sound_file(path, info);
    if (play) {
        auto played = std::make_unique<PlayedFileSource>(file, info, path);
        std::string why;
        if (played->open_speakers(why)) return played;
        std::fprintf(stderr, "zelm: cannot play %s (%s), reading it without sound\n", shown(path).c_str(), why.c_str());
        played.reset();
        file = open_sound_file(path, info);
    }
    return std::make_unique<FileSource>(file, info, path);
}
