/*
 * Supplies the samples for a recording's sound track, in step with the frames the card takes. One
 * kind passes the card's own stereo frames on; the other uses only their number, as a clock, and
 * reads the matching stretch from an audio file. follow() must see each block the card took, kept
 * or not, since both positions come from running totals.
 */
#include "host/record/track_samples.h"

#include <sndfile.h>

#include <algorithm>

#include "host/record/record_settings.h"
#include "platform/audio_input.h"

namespace {

class ReceivedSamples : public TrackSamples {
public:
    explicit ReceivedSamples(double length_s = 0) : length_s_(length_s) {}
    int rate() const override { return (int)AudioInput::rate_hz; }
    int channels() const override { return 2; }
    // The card can go on taking frames after the source has ended, so the position stops at the
    // length. A length of 0 keeps it at 0.
    double position_s() const override { return std::min(length_s_, (double)taken_ / AudioInput::rate_hz); }
    double length_s() const override { return length_s_; }
    void follow(const float* stereo, size_t frames, std::vector<float>* out) override
    {
        taken_ += frames;
        if (out) out->insert(out->end(), stereo, stereo + frames * 2);
    }

private:
    double length_s_;
    uint64_t taken_ = 0;
};

// The file source turns file frame j into line-in frame j * 44100 / rate
// (linear interpolation, no delay), so after n line-in frames the card has
// heard file frames up to n * rate / 44100.
class FileSamples : public TrackSamples {
public:
    explicit FileSamples(const std::string& path)
    {
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (!file_) throw RecordError("cannot read " + path + " for the sound track: " + sf_strerror(nullptr));
    }
    ~FileSamples() override { sf_close(file_); }
    int rate() const override { return info_.samplerate; }
    int channels() const override { return info_.channels; }
    double position_s() const override { return (double)heard_ / info_.samplerate; }
    double length_s() const override { return (double)info_.frames / info_.samplerate; }

    void follow(const float*, size_t frames, std::vector<float>* out) override
    {
        taken_ += frames;
        // Worked out from the running total, so rounding never adds up. At 48000 Hz, 100 line-in
        // frames give 108 file frames and the next 100 give 217 - 108 = 109.
        uint64_t wanted = taken_ * (uint64_t)info_.samplerate / AudioInput::rate_hz - heard_;
        heard_ += wanted;
        std::vector<float>& into = out ? *out : skipped_;
        size_t at = out ? into.size() : 0;
        // Filled with zeros first: past the end of the file the track goes on as silence of the
        // right length.
        into.resize(at + wanted * (size_t)info_.channels, 0.0f);
        size_t got = 0;
        while (!ended_ && got < wanted) {
            sf_count_t n = sf_readf_float(file_, into.data() + at + got * info_.channels, (sf_count_t)(wanted - got));
            if (n <= 0) ended_ = true;
            else got += (size_t)n;
        }
        if (!out) skipped_.clear();
    }

private:
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    uint64_t taken_ = 0;  // line-in frames
    uint64_t heard_ = 0;  // file frames
    bool ended_ = false;
    std::vector<float> skipped_;
};

}  // namespace

std::unique_ptr<TrackSamples> make_received_samples() { return std::make_unique<ReceivedSamples>(); }
std::unique_ptr<TrackSamples> make_file_samples(const FilesInStep& files)
{
    // A track has one rate and one channel count, which several files need not share.
    if (files.paths.size() == 1 && files.by_libsndfile) return std::make_unique<FileSamples>(files.paths[0]);
    return std::make_unique<ReceivedSamples>(files.length_s);
}
