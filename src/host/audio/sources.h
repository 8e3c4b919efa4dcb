// The sources behind open_audio_source, one file each. open_audio_source
// parses the --input value; these take it parsed.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/audio/audio_source.h"

std::unique_ptr<AudioSource> make_tone_source(double frequency_hz, double amplitude);
std::unique_ptr<AudioSource> make_noise_source();
std::unique_ptr<AudioSource> make_silence_source();

// s16le 44100 Hz stereo from a file or pipe ("-": standard input).
std::unique_ptr<AudioSource> make_raw_source(const std::string& path);
// The same from an open descriptor, which the source closes unless it is 0.
std::unique_ptr<AudioSource> make_raw_source_on(int fd, const std::string& name);

// Audio files of any kind, one after another: played to the speakers when
// `play`, else read at machine time.
std::unique_ptr<AudioSource> make_file_source(const std::vector<std::string>& paths, bool play);

// http:// or https://: an internet radio, read at its own pace and tried
// again when it drops; played to the speakers too when `play`.
bool names_stream(const std::string& value);
std::unique_ptr<AudioSource> make_stream_source(const std::string& url, bool play);

// Capture from the sound server: its default output's monitor, its default
// capture device, or a source by name.
enum class CaptureTarget { monitor, default_device, named_device };
std::unique_ptr<AudioSource> make_capture_source(CaptureTarget target, const std::string& name = "");
// No --input: the monitor where there is one, else the default device; with
// no sound server at all, silence and a line on standard error in a window,
// and an AudioSourceError headless (silence would render without end).
std::unique_ptr<AudioSource> make_host_default_source(bool headless);
// That error's text.
std::string no_headless_input(const std::string& why);

// tone=HZ[:AMP], noise or silence; nullptr for any other value. Throws
// AudioSourceError for a malformed tone.
std::unique_ptr<AudioSource> open_synthetic_source(const std::string& value);
