// The page's entry: the run set up, then the system, as on Linux. The
// functions below main are what the page's script calls into.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/entry.h"
#include "core/include_list.h"
#include "state/state.h"
#include "host/run/options.h"
#include "scenes/scene_table.h"
#include "host/keys/key_script.h"
#include "host/run/run_stats.h"
#include "host/web/page_run.h"
#include "platform/pc.h"
#include "platform/sound_blaster.h"

namespace {

PageRun* the_run = nullptr;

std::string include_entry_name(const IncludeEntry& entry)
{
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

void at_exit()
{
    if (!the_run) return;
    const Run& run = the_run->run;
    if (run.options.stats && run.machine)
        print_run_stats(*run.machine, run.line_in.get(), the_run->host->busy_seconds(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    static PageRun page;
    page.run.scene_keys = scene_key_rows<SceneKeys>();
    page.font_name = include_entry_name(include_list.font_entry);
    page.picture_name = include_entry_name(include_list.picture_entry);
    if (int code = set_up_page_run(argc, argv, page); code >= 0) std::exit(code);
    // The record says where the program's file holds the two, as an installed program's does.
    include_list.first_run = 0;
    include_list.font_entry.offset = 0;
    include_list.font_entry.length = page.program.font_bytes;
    include_list.picture_entry.offset = page.program.font_bytes;
    include_list.picture_entry.length = page.program.picture_bytes;
    the_run = &page;
    std::atexit(at_exit);

    SystemArgs args(page.program.path, page.run.options.words);
    // exit() rather than a return: after the run has slept, main's return value no longer reaches the page.
    std::exit(zelm_main(args.argc(), args.argv()));
}

extern "C" {

// Room for a text the page passes in (a key's name, an input's value).
EMSCRIPTEN_KEEPALIVE char* web_text(int bytes)
{
    static std::string text;
    text.assign((size_t)bytes + 1, '\0');
    return text.data();
}

// A key by the names the key script takes (F1, Alt+F2, Esc, Space, Enter, a character); 0 when known.
EMSCRIPTEN_KEEPALIVE int web_key(const char* name)
{
    uint8_t character, scan_code;
    if (!the_run || !parse_key_name(name, character, scan_code)) return 1;
    the_run->host->keys().press(character, scan_code);
    return 0;
}

// The page's audio worklet: a block of interleaved stereo frames at the context's rate.
EMSCRIPTEN_KEEPALIVE float* web_line_in_block(int frames)
{
    return the_run && the_run->line_in ? the_run->line_in->block((size_t)frames) : nullptr;
}
EMSCRIPTEN_KEEPALIVE void web_line_in_push(int frames, int rate_hz)
{
    if (the_run && the_run->line_in) the_run->line_in->push((size_t)frames, (unsigned)rate_hz);
}

// tone=HZ[:AMP], noise or silence from now on, or anything else: the browser's sound.
// 0 when the page has a card to take it.
EMSCRIPTEN_KEEPALIVE int web_use_input(const char* value)
{
    return the_run && the_run->line_in && use_page_input(*the_run->line_in, value) ? 0 : 1;
}

// The card's line-in level: `db` (-20..+40), or automatic; 0 when there is a card to take it.
EMSCRIPTEN_KEEPALIVE int web_gain(double db, int automatic)
{
    if (!the_run || !the_run->run.card) return 1;
    InputLevel& level = the_run->run.card->input_level();
    if (automatic) level.set_automatic();
    else level.set_db(db);
    return 0;
}

// The key of the scene the system shows ("" for one without a key): where a swipe steps on from.
EMSCRIPTEN_KEEPALIVE const char* web_scene_key()
{
    const char* key = scene >= 0 && scene < scene_count ? scene_table[scene].key_name : nullptr;
    return key ? key : "";
}

// The scene the system shows, for the page's tests.
EMSCRIPTEN_KEEPALIVE int web_scene() { return scene; }

// The scenes' keys and titles for the page's buttons, in the keyboard's order: "KEY\tTITLE\n" each.
EMSCRIPTEN_KEEPALIVE const char* web_scene_keys()
{
    static std::string text;
    if (text.empty())
        for (auto& row : in_key_order(scene_key_rows<SceneKeys>())) text += row.left + "\t" + row.right + "\n";
    return text.c_str();
}

// The video memory at A000h, for the page's tests.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_video_memory() { return the_run ? video_window() : nullptr; }

}  // extern "C"
