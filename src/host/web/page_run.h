// One run of the program on the page: the address's choices as a command
// line, the machine and its card, as on Linux.
#pragma once
#include <memory>

#include "host/keys/key_script.h"
#include "host/run/options.h"
#include "host/web/page_line_in.h"
#include "host/web/web_host.h"
#include "platform/machine.h"
#include "platform/sound_blaster.h"

// What must outlive the system's main: it may end the run with exit().
struct PageRun {
    Options options;
    std::unique_ptr<KeyScript> script;
    std::unique_ptr<WebHost> host;
    std::unique_ptr<Machine> machine;
    std::unique_ptr<PageLineIn> line_in;  // nullptr with no card or in random mode
    std::unique_ptr<SoundBlaster> card;   // nullptr with --card none
    std::string program;                  // the program's file, the system's argv[0]
};

// Builds the run from the command line. Returns -1 when the system is to
// run, else the exit code (help, version, a bad option, with its message).
// The only place where the page catches exceptions: nothing under it sleeps.
int set_up_page_run(int argc, char** argv, PageRun& run);
// tone=HZ[:AMP], noise or silence from now on, or anything else: the
// browser's sound. False (with a line on standard error) for a malformed tone.
bool use_page_input(PageLineIn& line_in, const char* value);
