// The host's entry: options, the machine and its devices, then the system.
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/entry.h"
#include "host/audio/audio_source.h"
#include "host/run/command_words.h"
#include "host/run/file_clash.h"
#include "host/headless/headless_host.h"
#include "host/run/host_main.h"
#include "host/run/input_end.h"
#include "host/headless/pass_recorder.h"
#include "host/window/window_host.h"
#include "host/keys/key_script.h"
#include "host/run/options.h"
#include "host/record/line_in_tap.h"
#include "host/record/recorded_host.h"
#include "host/record/video_recorder.h"
#include "host/run/run_stats.h"
#include "host/run/stop_signals.h"
#include "platform/machine.h"
#include "host/run/card_option.h"
#include "platform/sound_card.h"

namespace {

// What must outlive zelm_main: the system may end the process with exit().
struct Run {
    Options options;
    std::unique_ptr<KeyScript> script;
    std::unique_ptr<PassRecorder> recorder;
    std::unique_ptr<VideoRecorder> video;
    std::unique_ptr<Host> host;
    std::unique_ptr<Host> recorded_host;
    std::unique_ptr<Host> signalled_host;
    std::unique_ptr<Host> watching_host;
    WindowHost* window = nullptr;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<AudioSource> line_in;
    std::unique_ptr<SoundBlaster> card;  // nullptr with --card none
    std::unique_ptr<InputEnd> input_end;
    std::FILE* trace = nullptr;
};
Run* the_run = nullptr;

// Closes the port trace; false, with one line, when any of it was not written.
bool finish_trace(Run& run)
{
    if (!run.trace) return true;
    run.machine->ports.set_trace(nullptr);
    int error = run.machine->ports.trace_error();
    if (std::fclose(run.trace) != 0 && error == 0) error = errno ? errno : EIO;
    run.trace = nullptr;
    if (error)
        std::fprintf(stderr, "zelm: cannot write the port trace %s: %s\n", run.options.trace_ports.c_str(),
                     std::strerror(error));
    return error == 0;
}

void at_exit()
{
    if (!the_run) return;
    if (the_run->video) the_run->video->finish();
    if (the_run->options.stats && the_run->machine) print_run_stats(*the_run->machine, the_run->line_in.get(), stderr);
    if (the_run->options.stats && the_run->video) the_run->video->print_stats(stderr);
    if (the_run->window) the_run->window->restore_terminal();
    finish_trace(*the_run);
    the_run->card.reset();
    the_run->machine.reset();
    the_run->line_in.reset();
    the_run->host.reset();
}

std::string own_path(const char* argv0)
{
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) return argv0;
    // Another copy's first run may have renamed its installed program over
    // ours: the kernel then marks our file deleted, but the name is still
    // the program's, and the installed program stands there.
    const std::string deleted = " (deleted)";
    if (path.ends_with(deleted) && !std::filesystem::exists(path, ec)) path.resize(path.size() - deleted.size());
    return path;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "zelm: %s\n", message.c_str());
    return 2;
}

}  // namespace

int host_main(int argc, char** argv, const HostHooks& hooks)
{
    static Run run;
    try {
        run.options = load_options(argc, argv, config_path());
        run.script = std::make_unique<KeyScript>(run.options.keys, run.options.frames);
    } catch (const OptionError& e) {
        return report_option_error(e);
    }
    Options& o = run.options;
    if (int code = answer_help_or_version(o); code >= 0) return code;
    if (o.list_inputs) return list_inputs(stdout);
    if (!o.dump_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.dump_dir, ec);
        if (ec || !std::filesystem::is_directory(o.dump_dir))
            return fail("cannot use " + o.dump_dir + " for dumps: " + (ec ? ec.message() : "not a folder"));
    }

    // The line-in is opened here, before the host: a live input holds machine
    // time to real time even headless. (The card's wiring sets live_input.)
    bool live_input = false;
    CardConfig card;
    std::unique_ptr<AudioSource> line_in;
    try {
        card = parse_card_option(o.card);
    } catch (const CardOptionError& e) {
        return report_option_error(e);
    }
    if (std::string why = unprobed_card_settings(card); !why.empty()) std::fprintf(stderr, "zelm: %s\n", why.c_str());
    if (std::string missing = take_words(o, stderr); !missing.empty()) return fail(missing);
    if (std::string clash = file_clash(o); !clash.empty()) return fail(clash);
    // In random mode the system never touches the card: nothing to record.
    bool mute = has_mute(o);
    if (card.model != CardModel::none && !mute) {
        try {
            line_in = open_audio_source(o.input, AudioSourceSettings{o.headless});
        } catch (const AudioSourceError& e) {
            return fail(e.what());
        }
        live_input = line_in->live();
    }
    if (!o.record.path.empty()) {
        // A file read in step with the card gives the track its own samples.
        try {
            std::string in_step = line_in ? line_in->file_read_in_step() : "";
            auto samples = in_step.empty() ? make_received_samples() : make_file_samples(in_step);
            run.video = std::make_unique<VideoRecorder>(o.record, std::move(samples), !o.headless || live_input);
        } catch (const RecordError& e) {
            return fail(e.what());
        }
    }
    run.recorder = std::make_unique<PassRecorder>(*run.script, o.dump_dir, o.dump_every);
    // From here on a signal has a run to end cleanly (the terminal's keys
    // restore the terminal before they pass a signal on).
    StopSignals::install();
    if (o.headless) {
        run.host = std::make_unique<HeadlessHost>(*run.recorder, live_input);
    } else {
        auto window = std::make_unique<WindowHost>(*run.recorder, WindowSettings{o.scale, o.fullscreen});
        run.window = window.get();
        run.host = std::move(window);
    }

    if (run.video) run.recorded_host = std::make_unique<RecordedHost>(*run.host, *run.video);

    MachineConfig config;
    config.fps = o.fps;
    if (o.memory) config.heap_bytes = *o.memory;
    Host* host = run.recorded_host ? run.recorded_host.get() : run.host.get();
    host = (run.signalled_host = std::make_unique<SignalledHost>(*host)).get();
    if (hooks.watch) host = (run.watching_host = hooks.watch(*host)).get();
    run.machine = std::make_unique<Machine>(*host, config);
    Machine::set_current(run.machine.get());

    // The sound card and its line-in join here.
    if (run.video) {
        if (line_in) line_in = std::make_unique<LineInTap>(std::move(line_in), run.machine->clock, run.video->track());
        run.video->set_line_in_running([] { return run.card && run.card->transferring(); });
    }
    run.line_in = std::move(line_in);
    run.card = make_sound_card(*run.machine, card, run.line_in.get());
    AudioSource* source = run.line_in.get();
    if (source && o.headless && !o.frames && !source->file_read_in_step().empty()) {
        run.input_end = std::make_unique<InputEnd>(*source, *run.machine, run.card.get());
        run.recorder->end_when([end = run.input_end.get()] { return end->heard(); });
    }
    if (source) {
        try {
            source->start();
        } catch (const AudioSourceError& e) {
            return fail(e.what());
        }
    }

    if (!o.trace_ports.empty()) {
        run.trace = std::fopen(o.trace_ports.c_str(), "w");
        if (!run.trace) return fail("cannot write " + o.trace_ports + ": " + std::strerror(errno));
        run.machine->ports.set_trace(run.trace);
    }

    the_run = &run;
    std::atexit(at_exit);
    run.script->at_start(run.machine->keyboard);

    std::vector<std::string> words;
    words.push_back(hooks.program.empty() ? own_path(argv[0]) : hooks.program);
    for (auto& w : o.words) words.push_back(w);
    std::vector<char*> system_argv;
    for (auto& w : words) system_argv.push_back(w.data());
    system_argv.push_back(nullptr);
    int code = 0;
    try {
        code = zelm_main((int)words.size(), system_argv.data());
    } catch (const RunEnded& ended) {
        // A host could not go on (it has said why): the run ends here, not inside a service.
        code = ended.exit_code;
    }
    if (code == 0 && (run.recorder->failed() || (run.video && run.video->failed()))) code = 2;
    if (!finish_trace(run) && code == 0) code = 2;
    if (code == 0 && run.window && run.window->display_lost()) code = 1;
    return StopSignals::exit_code(code);
}

#ifndef ZELM_HOST_MAIN_ONLY
int main(int argc, char** argv) { return host_main(argc, argv, HostHooks{}); }
#endif
