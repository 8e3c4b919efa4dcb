// The card's line-in with the recorder listening: every frame the card takes
// goes on to the sound track with the machine time it was taken at (the
// card's own sample clock; the clock's now where a read says none).
#pragma once
#include <memory>

#include "host/audio/audio_source.h"
#include "host/record/sound_track.h"

class Clock;

class LineInTap : public AudioSource {
public:
    LineInTap(std::unique_ptr<AudioSource> source, Clock& clock, SoundTrack& track);
    size_t read(float* stereo, size_t frames) override;
    size_t read_at(float* stereo, size_t frames, uint64_t last_us) override;
    bool live() const override { return source_->live(); }
    void start() override { source_->start(); }
    std::string describe() const override { return source_->describe(); }
    bool finished() const override { return source_->finished(); }
    std::optional<FilesInStep> files_read_in_step() const override { return source_->files_read_in_step(); }
    uint64_t underruns() const override { return source_->underruns(); }
    uint64_t overruns() const override { return source_->overruns(); }
    std::optional<FeedFigures> feed_figures() const override { return source_->feed_figures(); }

private:
    std::unique_ptr<AudioSource> source_;
    Clock& clock_;
    SoundTrack& track_;
};
