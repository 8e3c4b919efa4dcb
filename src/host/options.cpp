/*
 * Turns the command line into an Options value, or throws OptionError at the first argument it
 * cannot accept. parse_options walks the arguments once: words without a leading "--" are
 * collected in order, and an option takes its value from behind "=" or from the next argument.
 * Numbers pass through parse_number, whose range check comes before the casts to narrower fields.
 * A rule that joins two options waits until the walk is over.
 */
#include "host/options.h"

#include <cerrno>
#include <cstdlib>

#include "platform/memory.h"

const char* usage_text()
{
    return "usage: zelm [MUTE] [--input SOURCE] [--list-inputs] [--card MODEL[,base=0x220][,irq=5][,dma=1][,hdma=5]]\n"
           "            [--fps N] [--scale N] [--fullscreen] [--headless] [--frames N] [--keys \"KEY@FRAME ...\"]\n"
           "            [--dump DIR] [--dump-every K] [--memory BYTES] [--trace-ports FILE] [--stats]\n"
           "            [--record FILE] [--record-size WxH] [--record-fps N]\n"
           "            [--help] [--version]\n";
}

const char* version_text() { return "zelm V1.42.23111998\n"; }

// Both bounds are allowed values. Base 0 lets the prefix choose the base: "0x10" is 16 and "010"
// is 8.
uint64_t parse_number(const std::string& text, uint64_t low, uint64_t high, const std::string& what)
{
    // strtoull would skip the space and accept a sign, turning "-1" into 18446744073709551615
    // instead of an error.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
        throw OptionError(what + " needs a whole number, not '" + text + "'");
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like a bad number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // The end pointer must reach the terminator: "60x" stops at the x and is refused.
    if (errno != 0 || end == text.c_str() || *end != 0)
        throw OptionError(what + " needs a whole number, not '" + text + "'");
    if (value < low || value > high)
        throw OptionError(what + " must lie between " + std::to_string(low) + " and " + std::to_string(high));
    return value;
}

Options parse_options(int argc, const char* const* argv)
{
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            o.words.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        // Only the first '=' splits, so "--card=M,base=0x220" keeps "M,base=0x220" as its value.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        // Moves i past the value, so call it once per option. The next argument is taken even when
        // it starts with "--": "--frames --stats" fails in parse_number on the '-'.
        auto take = [&]() -> std::string {
            if (has_value) return value;
            if (i + 1 >= argc) throw OptionError(name + " needs a value");
            return argv[++i];
        };
        auto flag = [&]() {
            if (has_value) throw OptionError(name + " takes no value");
        };
        if (name == "--input") o.input = take();
        else if (name == "--list-inputs") { flag(); o.list_inputs = true; }
        else if (name == "--card") o.card = take();
        else if (name == "--fps") o.fps = (unsigned)parse_number(take(), 0, 10000, "--fps");
        else if (name == "--scale") o.scale = (unsigned)parse_number(take(), 1, 16, "--scale");
        else if (name == "--fullscreen") { flag(); o.fullscreen = true; }
        else if (name == "--headless") { flag(); o.headless = true; }
        else if (name == "--frames") o.frames = (uint32_t)parse_number(take(), 1, 0xFFFFFFFFull, "--frames");
        else if (name == "--keys") o.keys = take();
        else if (name == "--dump") {
            o.dump_dir = take();
            if (o.dump_dir.empty()) throw OptionError("--dump needs a folder");
        }
        else if (name == "--dump-every") o.dump_every = (unsigned)parse_number(take(), 1, 1000000, "--dump-every");
        else if (name == "--memory") o.memory = (uint32_t)parse_number(take(), 0, DosHeap::max_bytes, "--memory");
        else if (name == "--trace-ports") {
            o.trace_ports = take();
            if (o.trace_ports.empty()) throw OptionError("--trace-ports needs a file");
        }
        else if (name == "--stats") { flag(); o.stats = true; }
        else if (name == "--record" || name == "--record-size") {
            std::string v = take();
            try {
                if (name == "--record") {
                    if (v.empty()) throw RecordError("--record needs a file");
                    (void)container_for(v);
                    o.record.path = v;
                } else {
                    parse_record_size(v, o.record);
                }
            } catch (const RecordError& e) {
                // Callers then have a single error type to catch for a bad option.
                throw OptionError(e.what());
            }
        }
        else if (name == "--record-fps") o.record.fps = (unsigned)parse_number(take(), 1, 240, "--record-fps");
        else if (name == "--help") { flag(); o.help = true; }
        else if (name == "--version") { flag(); o.version = true; }
        else throw OptionError("unknown option " + name);
    }
    // Checked after the loop because --headless and --fps may come in either order.
    if (o.headless && o.fps == 0) throw OptionError("--fps 0 runs unpaced in a window only; headless runs need a rate");
    return o;
}
