/*
 * Builds the page's run by giving build_run a RunPlace that supplies the page's own option checks,
 * sound input, host and program file. PagePlace keeps plain pointers to the host and the line-in
 * in PageRun while ownership is handed on. Its int methods return -1 to go on or the result of
 * fail_run, and an input it cannot take is thrown as AudioSourceError. Once the run is going,
 * use_page_input changes the source inside the line-in it is given.
 */
#include "host/web/page_run.h"

#include <cstdio>
#include <string>

#include "host/audio/sources.h"
#include "host/web/program_file.h"

namespace {

// The browser's sound by any of the names the page offers for it.
bool names_browser_sound(const std::string& value)
{
    // The match is exact, so "Mic" is not taken for "mic".
    for (const char* name : {"default", "monitor", "mic", "tab", "screen", "file"})
        if (value == name) return true;
    return false;
}

class PagePlace : public RunPlace {
public:
    explicit PagePlace(PageRun& page) : page_(page) {}

    Options read_options(int argc, char** argv) override { return parse_options(argc, argv); }

    int check(const Options& o) override
    {
        if (o.list_inputs || !o.dump_dir.empty() || !o.trace_ports.empty() || !o.record.targets.empty())
            return fail_run(
                "the page has no --list-inputs, --dump, --trace-ports or --record; its sound panel lists the inputs");
        return -1;
    }

    std::unique_ptr<AudioSource> open_line_in(const Options& o) override
    {
        if (o.inputs.size() > 1) throw AudioSourceError("the page takes one --input; its sound panel opens a file");
        std::string value = o.inputs.empty() ? "default" : o.inputs[0];
        // Null means that the value names no synthetic source; it must then be one of the
        // browser's names.
        std::unique_ptr<AudioSource> synthetic = open_synthetic_source(value);
        if (!synthetic && !names_browser_sound(value))
            throw AudioSourceError("--input " + value +
                                   ": the page takes tone=HZ[:AMP], noise, silence, or the browser's sound: "
                                   "default (the microphone), tab, screen, file");
        // Taken before the move below, which empties synthetic and would make each input look
        // live.
        bool live = !synthetic;
        auto line_in = std::make_unique<PageLineIn>(std::move(synthetic), live);
        // Moving a unique_ptr does not move its object, so this pointer holds for as long as the
        // new owner keeps the line-in.
        page_.line_in = line_in.get();
        return line_in;
    }

    int add_hosts(Run& run) override
    {
        WebHostSettings settings;
        settings.headless = run.options.headless;
        // Only a headless run without a live input uses virtual time: with --input tone=440 it
        // does, with mic it does not. The line-in must already be in the run when this is read.
        settings.real_time = !run.options.headless || (run.line_in && run.line_in->live());
        auto host = std::make_unique<WebHost>(settings);
        page_.host = host.get();
        run.hosts.push_back(std::move(host));
        return -1;
    }

    // The page's headless mode hands its tests every shown picture.
    PictureDumps dumps(const Options& o) override
    {
        if (!o.headless) return {};
        return {1, hand_picture_to_page};
    }

    int card_joined(Run&) override
    {
        std::string error;
        // The two names are read from the PageRun here, so they must be filled in by now.
        if (!install_program_file(page_.font_name, page_.picture_name, page_.program, error))
            return fail_run("cannot set up the program's file: " + error);
        return -1;
    }

private:
    PageRun& page_;
};

}  // namespace

int set_up_page_run(int argc, char** argv, PageRun& page)
{
    PagePlace place(page);
    return build_run(page.run, argc, argv, place);
}

bool use_page_input(PageLineIn& line_in, const char* value)
{
    try {
        // A null source switches to the browser's sound. If opening throws, use() is not reached
        // and the present source stays.
        line_in.use(open_synthetic_source(value));
    } catch (const AudioSourceError& e) {
        std::fprintf(stderr, "zelm: %s\n", e.what());
        return false;
    }
    return true;
}
