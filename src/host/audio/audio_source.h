// The host's audio sources for the card's line-in, one file each behind this
// interface: monitor, default, device=NAME, an audio file, raw=PATH / raw=-,
// tone=HZ[:AMP], noise, silence, an http(s) stream.
#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_input.h"

struct AudioSourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a headless file input reads one for one at machine time, for the
// recorder's sound track: the files in order and their length in all.
struct FilesInStep {
    std::vector<std::string> paths;
    double length_s = 0;
    bool by_libsndfile = false;  // every one of them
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
    // The audio files whose 44100 Hz frames read() gives one for one at
    // machine time (a headless file input); none for any other source.
    virtual std::optional<FilesInStep> files_read_in_step() const { return std::nullopt; }
};

// The source a --input value names (unset: monitor where the host has one,
// else default). Throws AudioSourceError with a clear message when a file or
// device named on the command line cannot be opened or the value is malformed.
std::unique_ptr<AudioSource> open_audio_source(const std::optional<std::string>& value,
                                               const AudioSourceSettings& settings);
// Several values (--input given more than once, or several files named):
// files only, played one after another as one sound.
std::unique_ptr<AudioSource> open_audio_sources(const std::vector<std::string>& values,
                                                const AudioSourceSettings& settings);

// --list-inputs: one capture device or monitor a line, with the name that
// --input device=NAME takes. Returns the process exit code.
int list_inputs(std::FILE* out);
