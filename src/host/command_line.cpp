/*
 * Parses the options first, because the key script is built from two of them; an OptionError from
 * either ends in exit code 2. Help and version come after both, so a malformed --keys wins over
 * --help.
 */
#include "host/command_line.h"

#include <cstdio>

int read_command_line(int argc, const char* const* argv, Options& options, std::unique_ptr<KeyScript>& script)
{
    try {
        options = parse_options(argc, argv);
        script = std::make_unique<KeyScript>(options.keys, options.frames);
    } catch (const OptionError& e) {
        std::fprintf(stderr, "zelm: %s\n%s", e.what(), usage_text());
        return 2;
    }
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text(), stdout);
        return 0;
    }
    return -1;
}
