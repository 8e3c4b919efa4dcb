// The --input value to a source, and --list-inputs.
#include "host/audio/audio_source.h"

#include <algorithm>

#include "host/audio/sources.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string no_headless_input(const std::string& why)
{
    return "cannot capture the monitor: " + why +
           "; a headless run needs an input then: --input FILE, tone=HZ, noise or silence";
}

std::unique_ptr<AudioSource> open_audio_source(const std::optional<std::string>& value,
                                               const AudioSourceSettings& settings)
{
    if (!value) return make_host_default_source(settings.headless);
    const std::string& s = *value;
    if (s.empty())
        throw AudioSourceError(
            "--input needs a source: monitor, default, device=NAME, a file, raw=PATH, tone=HZ, noise or silence");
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
    if (auto synthetic = open_synthetic_source(s)) return synthetic;
    return make_file_source(s, !settings.headless);
}
