/*
 * Turns the command line into a machine ready to run. Options are read and checked first, then the
 * line-in is opened, the hosts are stacked, and the machine is built on the outermost one, with
 * the card joined last. Each step that can end the run gives an exit code of 0 or more, which is
 * returned at once; -1 means go on.
 */
#include "host/run/build_run.h"

#include <cstdio>

#include "host/run/command_words.h"
#include "host/run/file_clash.h"
#include "host/run/card_option.h"
#include "host/run/shown_text.h"
#include "platform/sound_card.h"

int fail_run(const std::string& message)
{
    // Names in it come from the user: nothing of them may drive the terminal.
    std::fprintf(stderr, "zelm: %s\n", shown_lines(message).c_str());
    return 2;
}

int build_run(Run& run, int argc, char** argv, RunPlace& place)
{
    try {
        run.options = place.read_options(argc, argv);
        run.script = std::make_unique<KeyScript>(run.options.keys, run.options.frames);
    } catch (const OptionError& e) {
        return report_option_error(e);
    }
    Options& o = run.options;
    if (int code = answer_help_or_version(o, run.scene_keys); code >= 0) return code;
    if (int code = place.check(o); code >= 0) return code;

    try {
        run.card_config = parse_card_option(o.card);
    } catch (const CardOptionError& e) {
        return report_option_error(e);
    }
    if (std::string why = unprobed_card_settings(run.card_config); !why.empty())
        std::fprintf(stderr, "zelm: %s\n", why.c_str());
    // May replace o.inputs with files named as plain words, so it must run before the clash check
    // and before the line-in is opened.
    if (std::string missing = take_words(o, stderr); !missing.empty()) return fail_run(missing);
    if (std::string clash = file_clash(o); !clash.empty()) return fail_run(clash);
    // In random mode the system never touches the card: it has no line-in.
    // The line-in is opened before the host: a live input holds machine time
    // to real time even headless.
    if (run.card_config.model != CardModel::none && !has_mute(o)) {
        try {
            run.line_in = place.open_line_in(o);
        } catch (const AudioSourceError& e) {
            return fail_run(e.what());
        }
    }

    // The place's host must be in run.hosts before the first wrap(), which builds around
    // hosts.back().
    if (int code = place.add_hosts(run); code >= 0) return code;
    if (PictureDumps dumps = place.dumps(o); dumps.outlet)
        run.dumped = &run.wrap<DumpedHost>(dumps.every, std::move(dumps.outlet));
    // Wrapped after the dumps, so the key script's host lies outside them.
    run.scripted = &run.wrap<ScriptedHost>(*run.script);
    place.add_outer_hosts(run);

    MachineConfig config;
    config.fps = o.fps;
    if (o.memory) config.heap_bytes = *o.memory;
    run.machine = std::make_unique<Machine>(run.host(), config);
    run.current.emplace(*run.machine);
    place.machine_built(run);
    // The card gets a plain pointer: run keeps the line-in, which is null with MUTE or without a
    // card.
    run.card = make_sound_card(*run.machine, run.card_config, run.line_in.get());
    if (run.card) {
        InputLevel& level = run.card->input_level();
        if (o.gain.automatic) level.set_automatic();
        else level.set_db(o.gain.db);
    }
    if (int code = place.card_joined(run); code >= 0) return code;

    run.script->at_start(run.machine->keyboard);
    return -1;
}

SystemArgs::SystemArgs(const std::string& program, const std::vector<std::string>& words)
{
    words_.push_back(program);
    words_.insert(words_.end(), words.begin(), words.end());
    // Pointers are taken only once all words are in place, since a growing vector moves its
    // strings and would leave them dangling.
    for (auto& w : words_) pointers_.push_back(w.data());
    // argv ends with a null pointer, which argc() does not count.
    pointers_.push_back(nullptr);
}
