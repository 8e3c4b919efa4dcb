// Places the line-in's sound on the video's time line: each sample at the
// machine time at which the card received it, silence wherever the card
// received nothing (before the capture starts, while it is stopped). Within
// a capture the samples follow one another without gaps; a read that comes
// a gap's length late starts afresh there, one that finds the track ahead
// of it by more than `ahead_us` drops the overlap. Between the two the track
// is held to the clock: a card that takes a little less than its rate (a
// block waiting for its interrupt on a busy machine, sb2's restarted
// transfers) would leave the sound ever further before the picture over
// hours. Once it is `hold_us` off machine time the track asks for the sound
// to be stretched or shrunk by as much, spread over `spread` times as many
// samples, too little to hear.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "host/record/media_file.h"
#include "host/record/track_samples.h"

class SoundTrack {
public:
    static constexpr uint64_t gap_us = 100000;
    static constexpr uint64_t ahead_us = 20000;
    static constexpr uint64_t hold_us = 2000;
    static constexpr int64_t spread = 500;  // 0.2 %, some 3.5 cents

    explicit SoundTrack(std::unique_ptr<TrackSamples> samples);
    int rate() const { return samples_->rate(); }
    int channels() const { return samples_->channels(); }
    const TrackSamples& samples() const { return *samples_; }

    // The track's time 0; what the card took before is left out.
    void start(uint64_t origin_us);
    // The track's time 0 is the first sample the card takes from now on.
    void start_with_next_sample();
    bool started() const { return started_; }
    // `frames` line-in frames the card has just taken, the last due at now_us.
    void received(uint64_t now_us, const float* stereo, size_t frames);
    // The card is receiving nothing now: the track is silent up to here.
    void idle_until(uint64_t time_us);
    // Pads with silence, or cuts what was not yet taken, so the track ends at time_us.
    void end_at(uint64_t time_us);
    // The samples placed since the last call, interleaved.
    std::vector<float> take();
    // The stretch asked since the last call, to apply from the samples that
    // take() gives next; none has `over` 0. length() counts it in already.
    SoundStretch take_stretch();
    uint64_t length() const { return written_; }  // in samples
    // The stretches asked so far and the samples they came to (less if shrunk).
    uint64_t stretches() const { return stretches_; }
    int64_t stretched() const { return stretched_; }

private:
    uint64_t sample_at(uint64_t time_us) const;
    void pad_to(uint64_t sample);
    void hold(int64_t behind, int64_t ahead);

    std::unique_ptr<TrackSamples> samples_;
    bool started_ = false;
    bool from_first_sample_ = false;
    bool receiving_ = false;
    bool ended_ = false;  // nothing is stretched after the end
    uint64_t origin_us_ = 0;
    uint64_t written_ = 0;        // samples placed, including those taken
    uint64_t stretch_until_ = 0;  // no new stretch before this sample
    SoundStretch stretch_;
    uint64_t stretches_ = 0;
    int64_t stretched_ = 0;
    std::vector<float> placed_;
    std::vector<float> scratch_;
};
