// tone=HZ[:AMP], noise, silence: the sources every host can make itself.
#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstdlib>

#include "host/audio/sources.h"

namespace {

// A whole decimal number, nothing before or after it.
bool parse_real(const std::string& text, double& value)
{
    // strtod would skip leading white space, so it is refused here.
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // `end` must have reached the terminator, which rejects "440x"; errno catches a value out of
    // range, and isfinite the "inf" and "nan" that strtod accepts.
    return errno == 0 && end != text.c_str() && *end == 0 && std::isfinite(value);
}

std::unique_ptr<AudioSource> open_tone(const std::string& value)
{
    // Drops the five characters of "tone=", which the caller has already matched. For
    // tone=440:0.25 this leaves "440:0.25", split below into "440" and "0.25".
    std::string args = value.substr(5);
    std::string hz_text = args, amp_text;
    if (auto colon = args.find(':'); colon != std::string::npos) {
        hz_text = args.substr(0, colon);
        amp_text = args.substr(colon + 1);
    }
    const double nyquist_hz = AudioInput::rate_hz / 2.0;
    double hz = 0, amplitude = 0.5;
    if (!parse_real(hz_text, hz) || hz <= 0 || hz > nyquist_hz)
        throw AudioSourceError("--input " + value +
                               ": the tone needs a frequency above 0 and up to 22050 Hz, as in tone=440");
    // Looks for the colon, not for a non-empty amplitude, so "tone=440:" is an error while
    // "tone=440" keeps the default of 0.5.
    if (args.find(':') != std::string::npos && (!parse_real(amp_text, amplitude) || amplitude < 0 || amplitude > 1))
        throw AudioSourceError("--input " + value +
                               ": the amplitude is a fraction of full scale from 0 to 1, as in tone=440:0.5");
    return make_tone_source(hz, amplitude);
}

}  // namespace

std::unique_ptr<AudioSource> open_synthetic_source(const std::string& s)
{
    // A bare "tone" is caught too, so that it gets a message of its own instead of the nullptr
    // that means the value is not a synthetic source.
    if (s.rfind("tone=", 0) == 0 || s == "tone") {
        if (s == "tone") throw AudioSourceError("--input tone needs a frequency, as in tone=440");
        return open_tone(s);
    }
    if (s == "noise") return make_noise_source();
    if (s == "silence") return make_silence_source();
    return nullptr;
}
