// What the sound track is made of. The card takes 44100 Hz stereo frames from
// its line-in; the track is either those frames themselves or, for an audio
// file read in step with them, the file's own samples at its own rate and
// channels that those frames were made from.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"

class TrackSamples {
public:
    virtual ~TrackSamples() = default;
    virtual int rate() const = 0;
    virtual int channels() const = 0;
    // The track's samples for the next `frames` frames the card took,
    // appended to `out` (interleaved); skipped when `out` is null.
    virtual void follow(const float* stereo, size_t frames, std::vector<float>* out) = 0;
    // Seconds of the source heard so far and in all; 0 for a source without an end.
    virtual double position_s() const { return 0; }
    virtual double length_s() const { return 0; }
};

// The frames as the card received them.
std::unique_ptr<TrackSamples> make_received_samples();
// The files' own samples: one file that libsndfile reads at its own rate and
// channels, else the frames as the card received them, which are then the
// files' own decoded frames; throws RecordError if a file cannot be read.
std::unique_ptr<TrackSamples> make_file_samples(const FilesInStep& files);
