// The --input value to a source, and --list-inputs.
#include "host/audio/audio_source.h"

#include <algorithm>

#include "host/audio/pulse_client.h"
#include "host/audio/sources.h"

namespace {

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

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
    if (auto synthetic = open_synthetic_source(s)) return synthetic;
    return make_file_source(s, !settings.headless);
}

int list_inputs(std::FILE* out)
{
    std::vector<ServerInput> inputs;
    std::string monitor, source;
    try {
        PulseClient client;
        inputs = client.inputs();
        monitor = client.default_monitor();
        source = client.default_source();
    } catch (const AudioSourceError& e) {
        std::fprintf(stderr, "zelm: cannot list the inputs: %s\n", e.what());
        return 1;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "zelm: the sound server offers no inputs\n");
        return 0;
    }
    std::vector<std::string> kinds;
    size_t name_width = 0, kind_width = 0;
    for (auto& input : inputs) {
        std::string kind = input.monitor ? "monitor" : "capture";
        if (input.name == monitor) kind += ", --input monitor";
        if (input.name == source) kind += ", --input default";
        kinds.push_back(kind);
        name_width = std::max(name_width, input.name.size());
        kind_width = std::max(kind_width, kind.size());
    }
    for (size_t i = 0; i < inputs.size(); i++)
        std::fprintf(out, "%-*s  %-*s  %s\n", (int)name_width, inputs[i].name.c_str(), (int)kind_width,
                     kinds[i].c_str(), inputs[i].description.c_str());
    return 0;
}
