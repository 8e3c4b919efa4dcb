// The card's line-in on the page: a tone, noise or silence made here, or
// the browser's sound (a file being played, the microphone, a tab or the
// screen), which the page's audio worklet pushes in blocks at the audio
// context's rate. The page may switch between them while the run goes on.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"
#include "host/audio/live_feed.h"
#include "host/audio/resampler.h"

class PageLineIn : public AudioSource {
public:
    // `synthetic` null: the browser's sound.
    PageLineIn(std::unique_ptr<AudioSource> synthetic, bool live);

    // Where the page writes a block before push(); room for `frames` frames.
    float* block(size_t frames);
    // The block's frames at `rate_hz`, into the ring at 44100 Hz.
    void push(size_t frames, unsigned rate_hz);
    // A synthetic source from now on, or (null) the browser's sound.
    void use(std::unique_ptr<AudioSource> synthetic);

    size_t read(float* stereo, size_t frames) override;
    bool live() const override { return live_; }
    std::string describe() const override;
    uint64_t underruns() const override { return feed_.underruns(); }
    uint64_t overruns() const override { return feed_.overruns(); }

private:
    size_t take_block(float* stereo, size_t frames);

    std::unique_ptr<AudioSource> synthetic_;
    bool live_;
    LiveFeed feed_;
    std::vector<float> block_;
    size_t block_frames_ = 0, block_pos_ = 0;
    unsigned block_rate_ = 0;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> resampled_;
};
