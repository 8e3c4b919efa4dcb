#include "host/web/page_run.h"

#include <cstdio>
#include <string>

#include "host/audio/sources.h"
#include "host/run/command_words.h"
#include "host/web/program_file.h"
#include "host/run/card_option.h"
#include "platform/sound_card.h"

namespace {

// The browser's sound by any of the names the page offers for it.
bool names_browser_sound(const std::string& value)
{
    for (const char* name : {"default", "monitor", "mic", "tab", "screen", "file"})
        if (value == name) return true;
    return false;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "zelm: %s\n", message.c_str());
    return 2;
}

}  // namespace

int set_up_page_run(int argc, char** argv, PageRun& run)
{
    try {
        run.options = parse_options(argc, argv);
        run.script = std::make_unique<KeyScript>(run.options.keys, run.options.frames);
    } catch (const OptionError& e) {
        return report_option_error(e);
    }
    Options& o = run.options;
    if (int code = answer_help_or_version(o); code >= 0) return code;
    if (o.list_inputs || !o.dump_dir.empty() || !o.trace_ports.empty() || !o.record.path.empty())
        return fail(
            "the page has no --list-inputs, --dump, --trace-ports or --record; its sound panel lists the inputs");

    CardConfig card;
    try {
        card = parse_card_option(o.card);
    } catch (const CardOptionError& e) {
        return report_option_error(e);
    }
    if (std::string missing = take_words(o, stderr); !missing.empty()) return fail(missing);
    bool mute = has_mute(o);
    std::unique_ptr<PageLineIn> line_in;
    if (card.model != CardModel::none && !mute) {
        std::string value = o.input.value_or("default");
        std::unique_ptr<AudioSource> synthetic;
        try {
            synthetic = open_synthetic_source(value);
        } catch (const AudioSourceError& e) {
            return fail(e.what());
        }
        if (!synthetic && !names_browser_sound(value))
            return fail("--input " + value +
                        ": the page takes tone=HZ[:AMP], noise, silence, or the browser's sound: "
                        "default (the microphone), tab, screen, file");
        bool live = !synthetic;
        line_in = std::make_unique<PageLineIn>(std::move(synthetic), live);
    }

    WebHostSettings settings;
    settings.headless = o.headless;
    settings.real_time = !o.headless || (line_in && line_in->live());
    run.host = std::make_unique<WebHost>(*run.script, settings);

    MachineConfig config;
    config.fps = o.fps;
    if (o.memory) config.heap_bytes = *o.memory;
    run.machine = std::make_unique<Machine>(*run.host, config);
    Machine::set_current(run.machine.get());
    run.line_in = std::move(line_in);
    run.card = make_sound_card(*run.machine, card, run.line_in.get());

    if (!install_program_file(run.program)) return fail("cannot set up the program's file: " + run.program);
    return -1;
}


bool use_page_input(PageLineIn& line_in, const char* value)
{
    try {
        line_in.use(open_synthetic_source(value));
    } catch (const AudioSourceError& e) {
        std::fprintf(stderr, "zelm: %s\n", e.what());
        return false;
    }
    return true;
}
