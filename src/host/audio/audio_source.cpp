// The --input value to a source, and --list-inputs.
#include "host/audio/audio_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/audio/sources.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A whole decimal number, nothing before or after it.
bool parse_real(const std::string& text, double& value)
{
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == 0 && std::isfinite(value);
}

std::unique_ptr<AudioSource> open_tone(const std::string& value)
{
    std::string args = value.substr(5);
    std::string hz_text = args, amp_text;
    if (auto colon = args.find(':'); colon != std::string::npos) {
        hz_text = args.substr(0, colon);
        amp_text = args.substr(colon + 1);
    }
    const double nyquist_hz = AudioInput::rate_hz / 2.0;
    double hz = 0, amplitude = 0.5;
    if (!parse_real(hz_text, hz) || hz <= 0 || hz > nyquist_hz)
        throw AudioSourceError("--input " + value + ": the tone needs a frequency above 0 and up to 22050 Hz, as in tone=440");
    if (args.find(':') != std::string::npos && (!parse_real(amp_text, amplitude) || amplitude < 0 || amplitude > 1))
        throw AudioSourceError("--input " + value + ": the amplitude is a fraction of full scale from 0 to 1, as in tone=440:0.5");
    return make_tone_source(hz, amplitude);
}

}  // namespace

std::unique_ptr<AudioSource> open_audio_source(const std::optional<std::string>& value,
                                               const AudioSourceSettings& settings)
{
    if (!value) return make_host_default_source();
    const std::string& s = *value;
    if (s.empty()) throw AudioSourceError("--input needs a source: monitor, default, device=NAME, a file, raw=PATH, tone=HZ, noise or silence");
    if (s == "monitor") return make_capture_source(CaptureTarget::monitor);
    if (s == "default") return make_capture_source(CaptureTarget::default_device);
    if (starts_with(s, "device=")) {
        if (s.size() == 7) throw AudioSourceError("--input device= needs a name (--list-inputs shows them)");
        return make_capture_source(CaptureTarget::named_device, s.substr(7));
    }
    if (starts_with(s, "raw=")) {
        if (s.size() == 4) throw AudioSourceError("--input raw= needs a file, or - for standard input");
        return make_raw_source(s.substr(4));
    }
    if (starts_with(s, "tone=") || s == "tone") {
        if (s == "tone") throw AudioSourceError("--input tone needs a frequency, as in tone=440");
        return open_tone(s);
    }
    if (s == "noise") return make_noise_source();
    if (s == "silence") return make_silence_source();
    return make_file_source(s, !settings.headless);
}
