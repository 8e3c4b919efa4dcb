// One run of the program on the page: the address's choices as a command
// line, built as on Linux (build_run) with the page's host and line-in.
#pragma once
#include <string>

#include "host/run/build_run.h"
#include "host/web/page_line_in.h"
#include "host/web/program_file.h"
#include "host/web/web_host.h"

struct PageRun {
    Run run;
    WebHost* host = nullptr;
    PageLineIn* line_in = nullptr;        // nullptr with no card or in random mode
    std::string font_name, picture_name;  // as the system's record names them (the entry point reads it)
    ProgramFile program;                  // made as the run is built; its path is the system's argv[0]
};

// Builds the run from the command line. Returns -1 when the system is to
// run, else the exit code (help, version, a bad option, with its message).
// The only place where the page catches exceptions: nothing under it sleeps.
int set_up_page_run(int argc, char** argv, PageRun& page);
// tone=HZ[:AMP], noise or silence from now on, or anything else: the
// browser's sound. False (with a line on standard error) for a malformed tone.
bool use_page_input(PageLineIn& line_in, const char* value);
