// The --input value to a source, and --list-inputs.
#include "host/audio/audio_source.h"

#include <algorithm>
#include <filesystem>

#include "host/audio/sound_files.h"
#include "host/audio/sources.h"
#include "host/run/shown_text.h"

namespace {

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Not one of the other inputs' words: a file or a folder of files.
bool names_file(const std::string& value)
{
    for (const char* word : {"monitor", "default", "noise", "silence"})
        if (value == word) return false;
    for (const char* prefix : {"device=", "raw=", "tone="})
        if (starts_with(value, prefix)) return false;
    return !value.empty() && !names_stream(value);
}

// A folder stands for the sound files in it, sorted by name.
std::vector<std::string> files_named_by(const std::string& value)
{
    // With the error code overload, a path that cannot be examined counts as no folder and is
    // passed on as a single file name instead of throwing here.
    std::error_code ec;
    if (!std::filesystem::is_directory(value, ec)) return {value};
    std::vector<std::string> files = sound_files_in(value);
    // Because an empty folder throws, the list returned holds at least one path.
    if (files.empty())
        throw AudioSourceError("cannot open input " + shown(value) + ": the folder holds no sound files");
    return files;
}

}  // namespace

// Only builds the text; make_host_default_source throws it when a headless run finds no sound
// server.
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
    // The fixed words are compared before the file case at the end, so a file called plainly
    // "monitor" is not reached by that name.
    if (s == "monitor") return make_capture_source(CaptureTarget::monitor);
    if (s == "default") return make_capture_source(CaptureTarget::default_device);
    if (starts_with(s, "device=")) {
        // Seven characters is the bare prefix with no name after it; "device=abc" has ten and
        // passes on "abc".
        if (s.size() == 7) throw AudioSourceError("--input device= needs a name (--list-inputs shows them)");
        return make_capture_source(CaptureTarget::named_device, s.substr(7));
    }
    if (starts_with(s, "raw=")) {
        if (s.size() == 4) throw AudioSourceError("--input raw= needs a file, or - for standard input");
        return make_raw_source(s.substr(4));
    }
    // A null result means the value is no synthetic source, and the search goes on.
    if (auto synthetic = open_synthetic_source(s)) return synthetic;
    if (names_stream(s)) return make_stream_source(s, !settings.headless);
    // Whatever matched nothing above is taken as a path, so a mistyped word ends up here as a file
    // name.
    return make_file_source(files_named_by(s), !settings.headless);
}

std::unique_ptr<AudioSource> open_audio_sources(const std::vector<std::string>& values,
                                                const AudioSourceSettings& settings)
{
    // A lone value may be of any kind; the files-only rule starts with the second.
    if (values.size() == 1) return open_audio_source(values[0], settings);
    std::vector<std::string> files;
    for (auto& value : values) {
        if (!names_file(value))
            throw AudioSourceError("--input " + shown(value) +
                                   " cannot follow or be followed by another input: only files play one after another");
        // A folder is expanded in place: a.wav, a folder with b.wav and c.wav, then d.wav play as
        // a, b, c, d.
        for (auto& file : files_named_by(value)) files.push_back(file);
    }
    return make_file_source(files, !settings.headless);
}
