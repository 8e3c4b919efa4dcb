// The host's audio sources for the card's line-in, one file each behind this
// interface: monitor, default, device=NAME, an audio file, raw=PATH / raw=-,
// tone=HZ[:AMP], noise, silence.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/audio_input.h"

struct AudioSourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct AudioSourceSettings {
    bool headless = false;  // an audio file is then read at machine time and not played
};

class AudioSource : public AudioInput {
public:
    // True for a capture device or monitor: machine time must then follow real time.
    virtual bool live() const = 0;
    // Begins capturing or playing; called once, when the machine is built.
    virtual void start() {}
    virtual std::string describe() const = 0;
    // True once a read has come up short because the source has ended for
    // good (an audio file at its end).
    virtual bool finished() const { return false; }
    // The audio file whose 44100 Hz frames read() gives one for one at
    // machine time (a headless file input); empty for any other source.
    virtual std::string file_read_in_step() const { return ""; }
};

// The source a --input value names (unset: monitor where the host has one,
// else default). Throws AudioSourceError with a clear message when a file or
// device named on the command line cannot be opened or the value is malformed.
std::unique_ptr<AudioSource> open_audio_source(const std::optional<std::string>& value,
                                               const AudioSourceSettings& settings);

// --list-inputs: one capture device or monitor a line, with the name that
// --input device=NAME takes. Returns the process exit code.
int list_inputs(std::FILE* out);
