// The computer's speakers through SDL: 44100 Hz stereo floats, asked for by
// SDL's audio thread a block at a time. What they are given goes on into a
// live feed too, so the card records what is heard, on the speakers' clock.
#pragma once
#include <SDL.h>

#include <functional>
#include <string>

#include "host/audio/live_feed.h"

class Speakers {
public:
    // Fills up to `frames` stereo frames for the speakers; returns how many
    // it had (the rest is silence, and not passed on to the card).
    using Fill = std::function<size_t(float* stereo, size_t frames)>;

    explicit Speakers(Fill fill);
    ~Speakers();
    Speakers(const Speakers&) = delete;
    Speakers& operator=(const Speakers&) = delete;

    // Opens them, paused until start(); false with the reason in `why`.
    bool open(std::string& why);
    void start();
    // What the speakers were given, for the card.
    LiveFeed& heard() { return heard_; }
    const LiveFeed& heard() const { return heard_; }

private:
    static void play(void* self, Uint8* stream, int bytes);

    Fill fill_;
    LiveFeed heard_;
    bool audio_started_ = false;
    SDL_AudioDeviceID device_ = 0;
};
