/*
 * SDL's audio thread pulls stereo frames from fill_, plays them and copies them into heard_'s
 * ring. The device opens paused, so start() must follow a successful open() before anything
 * sounds.
 */
#include "host/audio/speakers.h"

#include <algorithm>

#include "host/window/stderr_hold.h"

Speakers::Speakers(Fill fill) : fill_(std::move(fill)), heard_(4096, 1024) {}

Speakers::~Speakers()
{
    // Closing the device ends the callbacks, which use this object, before its members go.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audio_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Speakers::open(std::string& why)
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
    // With no changes allowed, SDL converts for the hardware itself, so play() can count on stereo
    // floats at the wanted rate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) why = SDL_GetError();
    return device_ != 0;
}

void Speakers::start() { SDL_PauseAudioDevice(device_, 0); }

// SDL's audio thread.
void Speakers::play(void* self, Uint8* stream, int bytes)
{
    auto& me = *static_cast<Speakers*>(self);
    auto* stereo = reinterpret_cast<float*>(stream);
    size_t frames = (size_t)bytes / (2 * sizeof(float));
    size_t n = me.fill_(stereo, frames);
    // A short fill is padded with zeros, but only the n real frames go on to the ring.
    std::fill(stereo + n * 2, stereo + frames * 2, 0.0f);
    me.heard_.ring().push(stereo, n);
}
