// A zelm built without PulseAudio: the capture sources and --list-inputs
// behave as they do on a host where no sound server answers.
#include <cstdio>

#include "host/audio/sources.h"

namespace {

const char* const why = "no sound server (this zelm is built without PulseAudio)";

}  // namespace

std::unique_ptr<AudioSource> make_capture_source(CaptureTarget, const std::string&) { throw AudioSourceError(why); }

std::unique_ptr<AudioSource> make_host_default_source(bool headless)
{
    if (headless) throw AudioSourceError(no_headless_input(why));
    std::fprintf(stderr, "zelm: input monitor failed: %s, going on with silence\n", why);
    return make_silence_source();
}

int list_inputs(std::FILE*)
{
    std::fprintf(stderr, "zelm: cannot list the inputs: %s\n", why);
    return 1;
}
