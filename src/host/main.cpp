// The host's entry: the run built from the options, then the system.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "core/entry.h"
#include "scenes/scene_table.h"
#include "host/audio/audio_source.h"
#include "host/headless/headless_host.h"
#include "host/run/host_main.h"
#include "host/run/input_end.h"
#include "host/headless/png_writer.h"
#include "host/run/options.h"
#include "host/run/quiet_console.h"
#include "host/run/shown_text.h"
#include "host/record/line_in_tap.h"
#include "host/record/recorded_host.h"
#include "host/record/video_recorder.h"
#include "host/run/build_run.h"
#include "host/run/run_stats.h"
#include "host/run/stop_signals.h"
#include "host/window/window_host.h"

namespace {

// What the Linux program adds to a run: the window, the sound server's and
// the files' inputs, the video, the dumps, the port trace.
class LinuxPlace : public RunPlace {
public:
    explicit LinuxPlace(const HostHooks& hooks) : hooks_(hooks) {}

    std::vector<std::unique_ptr<VideoRecorder>> videos;
    WindowHost* window = nullptr;
    std::unique_ptr<InputEnd> input_end;
    std::FILE* trace = nullptr;
    std::string trace_path;

    Options read_options(int argc, char** argv) override { return load_options(argc, argv, config_path()); }

    int check(const Options& o) override
    {
        if (o.list_inputs) return list_inputs(stdout);
        if (o.dump_dir.empty()) return -1;
        std::error_code ec;
        std::filesystem::create_directories(o.dump_dir, ec);
        if (ec || !std::filesystem::is_directory(o.dump_dir))
            return fail_run("cannot use " + o.dump_dir + " for dumps: " + (ec ? ec.message() : "not a folder"));
        return -1;
    }

    std::unique_ptr<AudioSource> open_line_in(const Options& o) override
    {
        AudioSourceSettings settings{o.headless};
        return o.inputs.empty() ? open_audio_source(std::nullopt, settings) : open_audio_sources(o.inputs, settings);
    }

    int add_hosts(Run& run) override
    {
        const Options& o = run.options;
        bool live_input = run.line_in && run.line_in->live();
        // A stream cannot go faster than the music: it holds machine time to real time.
        bool streaming = false;
        for (const std::string& path : o.record.targets) streaming = streaming || container_for(path).stream;
        bool real_time = !o.headless || live_input || streaming;
        // A server that goes away must cost a line, not the process.
        if (streaming) std::signal(SIGPIPE, SIG_IGN);
        for (const std::string& path : o.record.targets) {
            // Files read in step with the card give the track their own samples.
            try {
                auto in_step = run.line_in ? run.line_in->files_read_in_step() : std::nullopt;
                auto samples = in_step ? make_file_samples(*in_step) : make_received_samples();
                videos.push_back(
                    std::make_unique<VideoRecorder>(record_target(o.record, path), std::move(samples), real_time));
            } catch (const RecordError& e) {
                return fail_run(e.what());
            }
        }
        // From here on a signal has a run to end cleanly (the terminal's keys
        // restore the terminal before they pass a signal on).
        StopSignals::install();
        if (o.headless) {
            run.hosts.push_back(std::make_unique<HeadlessHost>(real_time));
        } else {
            auto host = std::make_unique<WindowHost>(WindowSettings{o.scale, o.fullscreen, o.present_rate});
            window = host.get();
            run.hosts.push_back(std::move(host));
        }
        if (!videos.empty()) {
            std::vector<VideoRecorder*> recorders;
            for (auto& v : videos) recorders.push_back(v.get());
            run.wrap<RecordedHost>(std::move(recorders));
        }
        return -1;
    }

    bool video_failed() const
    {
        for (auto& v : videos)
            if (v->failed()) return true;
        return false;
    }

    PictureDumps dumps(const Options& o) override
    {
        if (o.dump_dir.empty()) return {};
        return {o.dump_every, png_files(o.dump_dir)};
    }

    void add_outer_hosts(Run& run) override
    {
        run.wrap<SignalledHost>();
        if (hooks_.watch) run.hosts.push_back(hooks_.watch(run.host()));
    }

    void machine_built(Run& run) override
    {
        for (auto& video : videos) {
            if (run.line_in)
                run.line_in = std::make_unique<LineInTap>(std::move(run.line_in), run.machine->clock, video->track());
            video->set_line_in_running([&run] { return run.card && run.card->transferring(); });
        }
    }

    int card_joined(Run& run) override
    {
        const Options& o = run.options;
        AudioSource* source = run.line_in.get();
        if (source && o.headless && !o.frames && source->files_read_in_step()) {
            input_end = std::make_unique<InputEnd>(*source, *run.machine, run.card.get());
            run.scripted->end_when([end = input_end.get()] { return end->heard(); });
        }
        if (window && run.card) {
            InputLevel& level = run.card->input_level();
            window->on_level_keys([&level](int steps) {
                level.step_db(3.0 * steps);
                std::fprintf(stderr, "zelm: line-in level %+.1f dB\n", level.db());
                std::fflush(stderr);
            });
        }
        if (source) {
            try {
                source->start();
            } catch (const AudioSourceError& e) {
                return fail_run(e.what());
            }
        }
        if (!o.trace_ports.empty()) {
            trace = std::fopen(o.trace_ports.c_str(), "w");
            if (!trace) return fail_run("cannot write " + o.trace_ports + ": " + std::strerror(errno));
            trace_path = o.trace_ports;
            run.machine->ports.set_trace(trace);
        }
        return -1;
    }

    // Closes the port trace; false, with one line, when any of it was not written.
    bool finish_trace(Machine& machine)
    {
        if (!trace) return true;
        machine.ports.set_trace(nullptr);
        int error = machine.ports.trace_error();
        if (std::fclose(trace) != 0 && error == 0) error = errno ? errno : EIO;
        trace = nullptr;
        if (error)
            std::fprintf(stderr, "zelm: cannot write the port trace %s: %s\n", shown(trace_path).c_str(),
                         std::strerror(error));
        return error == 0;
    }

private:
    HostHooks hooks_;
};

struct LinuxRun {
    Run run;
    std::unique_ptr<LinuxPlace> place;
};
LinuxRun* the_run = nullptr;

void at_exit()
{
    if (!the_run) return;
    StopSignals::ending();
    Run& run = the_run->run;
    LinuxPlace& place = *the_run->place;
    for (auto& video : place.videos) video->finish();
    if (run.options.stats && run.machine)
        print_run_stats(*run.machine, run.line_in.get(), process_cpu_seconds(), stderr);
    const GainSetting& gain = run.options.gain;
    if (run.options.stats && run.card && (gain.automatic || gain.db != 0))
        std::fprintf(stderr, "stats: line-in level %+.1f dB%s\n", run.card->input_level().db(),
                     gain.automatic ? " (automatic, at the end)" : "");
    if (run.options.stats && place.window) place.window->print_stats(stderr);
    if (run.options.stats)
        for (auto& video : place.videos) video->print_stats(stderr);
    if (place.window) place.window->restore_terminal();
    if (run.machine) place.finish_trace(*run.machine);
    run.card.reset();
    run.current.reset();
    run.machine.reset();
    run.line_in.reset();
    while (!run.hosts.empty()) run.hosts.pop_back();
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

}  // namespace

int host_main(int argc, char** argv, const HostHooks& hooks)
{
    static LinuxRun linux_run;
    linux_run.place = std::make_unique<LinuxPlace>(hooks);
    Run& run = linux_run.run;
    run.scene_keys = scene_key_rows<SceneKeys>();
    LinuxPlace& place = *linux_run.place;
    if (int code = build_run(run, argc, argv, place); code >= 0) return code;
    quiet_console(run.options.quiet);
    the_run = &linux_run;
    std::atexit(at_exit);

    SystemArgs args(hooks.program.empty() ? own_path(argv[0]) : hooks.program, run.options.words);
    int code = 0;
    try {
        code = zelm_main(args.argc(), args.argv());
    } catch (const RunEnded& ended) {
        // A host could not go on (it has said why): the run ends here, not inside a service.
        code = ended.exit_code;
    }
    StopSignals::ending();
    // The encoder may still be closing the file the program's end began.
    for (auto& video : place.videos) video->finish();
    if (code == 0 && ((run.dumped && run.dumped->failed()) || place.video_failed())) code = 2;
    if (!place.finish_trace(*run.machine) && code == 0) code = 2;
    if (code == 0 && place.window && place.window->display_lost()) code = 1;
    return StopSignals::exit_code(code);
}

#ifndef ZELM_HOST_MAIN_ONLY
int main(int argc, char** argv)
{
    try {
        return host_main(argc, argv, HostHooks{});
    } catch (const std::bad_alloc&) {
        // Short of memory or of address space (ulimit -v): said so, not aborted.
        std::fprintf(stderr, "zelm: out of memory\n");
        return 2;
    }
}
#endif
