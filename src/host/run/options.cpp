/*
 * Turns the command line and the config file into one Options, and writes the usage and the help
 * from the same table. Each table entry carries a function that checks a value and stores it; both
 * sources reach it through apply_option and differ in how they supply a value that does not follow
 * an equals sign. load_options reads the command line alone first, then, if there is a file to
 * use, starts afresh with the file's lines and lays the command line over them. Bad values leave
 * as OptionError, which becomes ConfigError with path and line number when a config line caused
 * it.
 */
#include "host/run/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/run/config_file.h"
#include "host/run/shown_text.h"
#include "host/run/whole_number.h"
#include "platform/input_level.h"
#include "platform/memory.h"

namespace {

// Every host option, once: the parser, the usage line, --help and the config
// file all read this table. `arg` is null for a flag.
struct OptionEntry {
    // Compared whole, dashes included.
    const char* name;
    const char* arg;
    const char* meaning;  // with its default
    // Gets an empty string for a flag, and also for an optional value that was left out. Throws
    // OptionError for a value it refuses.
    void (*apply)(Options&, const std::string& value);
    bool action = false;              // does something once instead of setting how a run goes: no config line
    bool value_after_equals = false;  // `arg` is optional, and comes only as --NAME=VALUE
};

// The option as the usage and the help write it.
std::string spelled(const OptionEntry& entry)
{
    if (!entry.arg) return entry.name;
    return std::string(entry.name) + (entry.value_after_equals ? "" : " ") + entry.arg;
}

// --NAME[=VALUE] as one would give it: --NAME=VALUE.
std::string optional_spelled(const OptionEntry& entry)
{
    // Relies on `arg` being written in brackets, which are cut off: "[=all]" leaves "=all", and
    // the result is --quiet=all.
    std::string arg = entry.arg;
    return entry.name + arg.substr(1, arg.size() - 2);
}

Quiet quiet_value(const std::string& value)
{
    // Both --quiet and --quiet= arrive here as an empty value.
    if (value.empty()) return Quiet::terminal;
    if (value == "all") return Quiet::everywhere;
    throw OptionError("--quiet takes =all or nothing, not '" + value + "'");
}

std::string non_empty(const std::string& value, const char* option, const char* what)
{
    if (value.empty()) throw OptionError(std::string(option) + " needs " + what);
    return value;
}

// container_for is called only for its complaint about an unusable target, and its result is
// dropped. A RecordError is turned into an OptionError so that callers, among them apply_config
// with its line numbers, have one kind to catch.
void record_target(const std::string& value, Options& o)
{
    try {
        (void)container_for(non_empty(value, "--record", "a file or a stream's URL"));
    } catch (const RecordError& e) {
        throw OptionError(e.what());
    }
    std::vector<std::string>& targets = o.record.targets;
    // Only equal spellings are caught here: a.mp4 and ./a.mp4 both pass. file_clash compares the
    // files themselves.
    if (std::find(targets.begin(), targets.end(), value) != targets.end())
        throw OptionError("--record: " + shown_address(value) + " is named twice");
    targets.push_back(value);
}

void record_size(const std::string& value, Options& o)
{
    try {
        parse_record_size(value, o.record);
    } catch (const RecordError& e) {
        throw OptionError(e.what());
    }
}

void record_bitrate(const std::string& value, Options& o)
{
    try {
        o.record.bitrate_kbps = parse_record_bitrate(value);
    } catch (const RecordError& e) {
        throw OptionError(e.what());
    }
}

// clang-format off
const OptionEntry option_table[] = {
    {"--input", "SOURCE", "where the card's line-in listens (the inputs below); given again, files play one after another; default monitor, else default",
     [](Options& o, const std::string& v) { o.inputs.push_back(v); }},
    {"--gain", "DB|auto",
     "the line-in's level on the card's mixer, -20..+40 dB (Ctrl+Up, Ctrl+Down: 3 dB more or less), or auto: a slow automatic level; default 0",
     [](Options& o, const std::string& v) { o.gain = parse_gain(v); }},
    {"--list-inputs", nullptr, "print the capture devices and monitors, with the names device= takes, and exit",
     [](Options& o, const std::string&) { o.list_inputs = true; }, true},
    {"--card", "MODEL[,SETTING=N...]",
     "the emulated card: sb16, sbpro, sb2 or none, with base=, irq=, dma=, hdma=; default sb16,base=0x220,irq=5,dma=1,hdma=5",
     [](Options& o, const std::string& v) { o.card = v; }},
    {"--fps", "N", "frame passes a second; default 70; 0 unpaced (window only)",
     [](Options& o, const std::string& v) { o.fps = (unsigned)parse_number(v, 0, 10000, "--fps"); }},
    {"--scale", "N", "window size in multiples of 320x240 (1..16); default 3",
     [](Options& o, const std::string& v) { o.scale = (unsigned)parse_number(v, 1, 16, "--scale"); }},
    {"--present-rate", "N",
     "pictures the window presents a second at most (1..1000); default the screen's refresh rate, the display's "
     "70.09 where the screen is as fast or its rate is unknown",
     [](Options& o, const std::string& v) { o.present_rate = (unsigned)parse_number(v, 1, 1000, "--present-rate"); }},
    {"--fullscreen", nullptr, "start full screen (Alt+Enter toggles it); default a window",
     [](Options& o, const std::string&) { o.fullscreen = true; }},
    {"--headless", nullptr, "no window, virtual clock: runs repeat exactly, faster than real time; default off",
     [](Options& o, const std::string&) { o.headless = true; }},
    {"--frames", "N", "Escape is put into the keyboard buffer as pass N-1 begins; default none",
     [](Options& o, const std::string& v) { o.frames = (uint32_t)parse_number(v, 1, 0xFFFFFFFFull, "--frames"); }},
    {"--keys", "\"KEY@FRAME ...\"", "keys put into the keyboard buffer as pass FRAME begins (KEY@start: before start-up)",
     [](Options& o, const std::string& v) { o.keys = v; }},
    {"--dump", "DIR", "the shown picture as an indexed PNG, DIR/frame-NNNNNN.png; default none",
     [](Options& o, const std::string& v) { o.dump_dir = non_empty(v, "--dump", "a folder"); }},
    {"--dump-every", "K", "dump after every K-th pass and after the last; default 1",
     [](Options& o, const std::string& v) { o.dump_every = (unsigned)parse_number(v, 1, 1000000, "--dump-every"); }},
    {"--memory", "BYTES", "size of the DOS heap; default 1048576",
     [](Options& o, const std::string& v) { o.memory = (uint32_t)parse_number(v, 0, DosHeap::max_bytes, "--memory"); }},
    {"--trace-ports", "FILE", "write every port access with its machine time to FILE; default none",
     [](Options& o, const std::string& v) { o.trace_ports = non_empty(v, "--trace-ports", "a file"); }},
    {"--stats", nullptr, "at exit, on stderr: passes, passes a second, CPU seconds, pass times, ring underruns and overruns, recorded frames and the sound's stretches that hold it to the picture; a stream's frames sent and dropped and its reconnects; the window's pictures",
     [](Options& o, const std::string&) { o.stats = true; }},
    {"--quiet", "[=all]",
     "the DOS program's console lines are kept off a terminal (a pipe or a file still gets them; =all: nowhere); "
     "warnings, errors and the progress line stay; default off",
     [](Options& o, const std::string& v) { o.quiet = quiet_value(v); }, false, true},
    {"--record", "FILE|URL",
     "write a video of the display with the sound: a file (.mp4, .mkv, .webm), or live to a server (rtmp://, rtmps://, srt://, icecast://) in real time, reconnecting when it goes away; twice for both; default none",
     [](Options& o, const std::string& v) { record_target(v, o); }, true},
    {"--record-size", "WxH", "the video's size, even numbers; default 1600x1200 (5x6 a pixel) for a file, 1280x960 for a stream; letterboxed if not 4:3",
     [](Options& o, const std::string& v) { record_size(v, o); }},
    {"--record-fps", "N", "the video's frame rate (1..240); default the display's 70.09 for a file, 60 for a stream",
     [](Options& o, const std::string& v) { o.record.fps = (unsigned)parse_number(v, 1, 240, "--record-fps"); }},
    {"--record-bitrate", "KBITS", "the picture's bit rate in kbit/s (6000, 6000k or 6M); default 6000 for a stream, a constant quality for a file",
     [](Options& o, const std::string& v) { record_bitrate(v, o); }},
    {"--record-skip-intro", nullptr, "the video begins where the intro ends (its title card and 4 s of silence left out); default off",
     [](Options& o, const std::string&) { o.record.skip_intro = true; }},
    {"--no-config", nullptr, "ignore the config file (~/.config/zelm/zelm.conf)",
     [](Options& o, const std::string&) { o.no_config = true; }, true},
    {"--help", nullptr, "this help (also -h)", [](Options& o, const std::string&) { o.help = true; }, true},
    {"--version", nullptr, "the version", [](Options& o, const std::string&) { o.version = true; }, true},
};
// clang-format on

const OptionEntry* find_option(const std::string& name)
{
    // Gives the table's own entry for --help, so an entry can be recognised by its address
    // whichever spelling was used.
    if (name == "-h") return find_option("--help");
    for (auto& entry : option_table)
        if (name == entry.name) return &entry;
    return nullptr;
}

// One option with its value (if it takes one); `next` supplies the following word.
template <typename Next>
const OptionEntry& apply_option(Options& o, const std::string& arg, Next next)
{
    // Only the first equals sign parts name from value: --card=sb16,base=0x220 gives --card and
    // "sb16,base=0x220". A word with a single dash is not split and is looked up whole.
    std::string name = arg, value;
    bool has_value = false;
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        has_value = true;
    }
    const OptionEntry* entry = find_option(name);
    if (!entry) throw OptionError("unknown option " + name);
    if (!entry->arg) {
        // An equals sign with nothing after it counts as a value, so --stats= is refused too.
        if (has_value) throw OptionError(name + " takes no value");
    } else if (!has_value && !entry->value_after_equals) {
        // The following word is taken whatever it looks like, which lets --gain -3.5 work. An
        // option whose value comes only after an equals sign skips this: in --quiet all, the
        // second word is left for the caller.
        value = next(name);
    }
    entry->apply(o, value);
    // The caller learns which entry was applied; apply_command_line needs that for --input.
    return *entry;
}

// Looks at two settings together, and one may come from the file and the other from the command
// line. So it runs when all words of the command line have been applied, not within a single
// option.
void check(const Options& o)
{
    if (o.headless && o.fps == 0) throw OptionError("--fps 0 runs unpaced in a window only; headless runs need a rate");
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    // If there is a first character that is no blank there is also a last one, so testing `a` is
    // enough.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A line of the file: the option, then one word or none.
void apply_config_words(Options& o, const std::vector<std::string>& words)
{
    // `words` must not be empty; apply_config skips blank and comment lines before calling.
    const std::string& arg = words[0];
    std::string name = arg.substr(0, arg.find('='));
    const OptionEntry* entry = find_option(name);
    size_t values = words.size() - 1;
    // An unknown name has no entry and passes each test that asks for one. apply_option then
    // refuses it, unless the line has more than two words, which is reported first.
    if (entry && entry->action) throw OptionError(name + " is for the command line, not the config file");
    // On the command line a word after such an option would be a word of its own. A config line
    // has no place for one, so `--quiet all` is an error here that points to --quiet=all.
    if (entry && (!entry->arg || entry->value_after_equals) && values)
        throw OptionError(
            name + (entry->arg ? " takes a value only after =, as " + optional_spelled(*entry) : " takes no value"));
    // Catches a line such as `--fps=60 50`, where apply_option would use 60 and never look at the
    // 50.
    if (entry && entry->arg && arg.find('=') != std::string::npos && values)
        throw OptionError(name + " has two values");
    if (values > 1)
        throw OptionError(name + " takes one value, not " + std::to_string(values) +
                          " words (quote a value with blanks in it)");
    // At most one word besides the option is left by now, so words[1] is the whole value. An empty
    // quoted word counts as a value: `--keys ""` sets an empty string.
    apply_option(o, arg, [&](const std::string& n) -> std::string {
        if (!values) throw OptionError(n + " needs a value");
        return words[1];
    });
}

}  // namespace

std::string usage_text()
{
    std::string text = "usage: zelm [MUTE] [FILE...]";
    size_t column = text.size();
    for (auto& entry : option_table) {
        // Left out of the usage only; option_rows still lists it for the help.
        if (std::string(entry.name) == "--no-config") continue;
        std::string item = " [" + spelled(entry) + "]";
        // Starts a new line when the next item would pass column 100. The indent is 11 blanks and
        // the item brings one more, which puts its bracket under the one of [MUTE]. An item is
        // never split.
        if (column + item.size() > 100) {
            text += "\n           ";
            column = 11;
        }
        text += item;
        column += item.size();
    }
    return text + "\n";
}

namespace {

// A row with an empty left column carries on the text of the row above it.
const HelpRow input_rows[] = {
    {"monitor", "what the computer plays (the default output's monitor)"},
    {"default", "the sound server's default capture device"},
    {"device=NAME", "a capture device or monitor by name (--list-inputs shows them)"},
    {"FILE", "an audio file, played as it is shown: wav, flac, ogg, opus, mp3, aiff (libsndfile),"},
    {"", "m4a (AAC, ALAC), wma, opus or vorbis in any container, the sound of a video"},
    {"", "(mp4, mkv, webm, ...), any channels and rate (FFmpeg's libraries)"},
    {"FOLDER", "the audio files in it, by name; several files (--input again, or words) play"},
    {"", "one after another, without a gap, as one run"},
    {"http://, https://", "an internet radio (an icecast station, any stream FFmpeg reads), played"},
    {"", "at its own pace; when it drops it is tried again, with a line when it is back"},
    {"raw=PATH, raw=-", "s16le, 44100 Hz, stereo, from a file or standard input"},
    {"tone=HZ[:AMP]", "a sine, AMP a fraction of full scale (default 0.5)"},
    {"noise, silence", "white noise, or nothing"},
};

const HelpRow space_row = {"Space", "a random scene"};
const HelpRow command_key_rows[] = {
    {"D", "the picture"},
    {"P", "freeze the palette"},
    {"B", "beat pulse"},
    {"C", "automatic scene changes"},
    {"A", "sample pairs"},
    {"Escape", "end (closing the window does too)"},
    {"Alt+Enter", "full screen on and off"},
    {"Ctrl+Up, Ctrl+Down", "the line-in's level 3 dB up or down (--gain)"},
};

std::string help_row(const HelpRow& row)
{
    std::string line = "  " + row.left;
    // Pads to 26 columns, or by two blanks when the left column is long. "  --input SOURCE" has 16
    // characters and is filled up to 26; the --card row has 29, so its meaning begins after 31.
    line.resize(std::max(line.size() + 2, (size_t)26), ' ');
    return line + row.right + "\n";
}

}  // namespace

std::vector<HelpRow> option_rows()
{
    std::vector<HelpRow> rows;
    for (auto& entry : option_table) rows.push_back({spelled(entry), entry.meaning});
    return rows;
}

std::vector<HelpRow> input_help() { return {std::begin(input_rows), std::end(input_rows)}; }
// F1..F12, then Alt+F1..Alt+F12: the keyboard's order.
int key_rank(const std::string& name)
{
    // The number is compared as a number because as text F10 would come before F2. F2 ranks 2, F12
    // ranks 12, Alt+F1 ranks 101; a name that is no F key ranks 0, or 100 with Alt, and so goes
    // ahead of its group.
    bool alt = name.starts_with("Alt+");
    std::string key = alt ? name.substr(4) : name;
    int number = key.size() > 1 && key[0] == 'F' ? std::atoi(key.c_str() + 1) : 0;
    return (alt ? 100 : 0) + number;
}

SceneKeys in_key_order(SceneKeys scenes)
{
    // Stable, so rows of equal rank keep the order they were given in.
    std::stable_sort(scenes.begin(), scenes.end(),
                     [](const HelpRow& a, const HelpRow& b) { return key_rank(a.left) < key_rank(b.left); });
    return scenes;
}

std::vector<HelpRow> key_help(SceneKeys scenes)
{
    // `scenes` is this function's own copy, so it can be moved from and sorted without touching
    // the caller's list.
    scenes = in_key_order(std::move(scenes));
    std::vector<HelpRow> rows{space_row};
    rows.insert(rows.end(), scenes.begin(), scenes.end());
    rows.insert(rows.end(), std::begin(command_key_rows), std::end(command_key_rows));
    return rows;
}

std::string help_text(const SceneKeys& scenes)
{
    std::string text = usage_text();
    text +=
        "\nA real-time audio visualiser: a DOS program on an emulated PC with a Sound Blaster.\n"
        "Words: MUTE (any case) is random mode, no sound card; words that name audio files or\n"
        "folders of them are the input, played one after another; other words are ignored.\n\nOptions:\n";
    for (auto& row : option_rows()) text += help_row(row);
    text += "\nInputs (--input SOURCE):\n";
    for (auto& row : input_rows) text += help_row(row);
    text += "\nKeys:\n";
    for (auto& row : key_help(scenes)) text += help_row(row);
    text +=
        "\nThe config file ~/.config/zelm/zelm.conf ($XDG_CONFIG_HOME/zelm/zelm.conf) holds options\n"
        "as on the command line, one a line, quoted as in a shell, # comments; the command line\n"
        "wins. Exit codes: 0 done, 2 a bad option or input, others the program's own errors (see\n"
        "zelm(1)).\n";
    return text;
}

const char* version_text() { return "zelm V1.42.23111998\n"; }

// --help wins when both are given. The caller has to test for -1, since 0 means that the answer is
// already printed and the run is over.
int answer_help_or_version(const Options& options, const SceneKeys& scenes)
{
    if (options.help) {
        std::fputs(help_text(scenes).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text(), stdout);
        return 0;
    }
    return -1;
}

int report_option_error(const std::exception& error)
{
    // Its text repeats what the user gave: nothing of it may drive the terminal.
    bool config = dynamic_cast<const ConfigError*>(&error) != nullptr;
    // ConfigError is itself an OptionError, so only the dynamic type tells them apart. An
    // exception of another kind gets the usage as well.
    std::fprintf(stderr, "zelm: %s\n%s", shown(error.what()).c_str(), config ? "" : usage_text().c_str());
    return 2;
}

GainSetting parse_gain(const std::string& text)
{
    // Matched exactly: "AUTO" goes on to the number check and is refused there.
    if (text == "auto") return {true, 0};
    // Digits with a sign and a fraction at most: no spaces, no exponent, no nan.
    size_t at = text.size() > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool plain = true;
    // Counted so that a sign or a point alone is no number: "+" and "." have no digits, "1.2.3"
    // has two points. "+6", ".5" and "5." pass.
    size_t digits = 0, points = 0;
    for (size_t i = at; i < text.size(); i++) {
        if (std::isdigit((unsigned char)text[i])) digits++;
        else if (text[i] == '.') points++;
        else plain = false;
    }
    // Text of the wrong form becomes NAN. Comparisons with NAN are false, so the negated range
    // test below refuses it along with levels out of range. Writing that test as db < lowest || db
    // > highest would let NAN through.
    double db = plain && digits > 0 && points <= 1 ? std::strtod(text.c_str(), nullptr) : NAN;
    if (!(db >= InputLevel::lowest_db && db <= InputLevel::highest_db))
        throw OptionError("--gain takes a level in dB from -20 to +40, or auto, not '" + shown(text) + "'");
    return {false, db};
}

// Both bounds are allowed values. Callers cast the result to narrower types, so `high` has to fit
// the target: --frames passes 0xFFFFFFFF for a uint32_t.
uint64_t parse_number(const std::string& text, uint64_t low, uint64_t high, const std::string& what)
{
    std::optional<uint64_t> value = parse_whole_number(text);
    if (!value) throw OptionError(what + " needs a whole number, not '" + text + "'");
    if (*value < low || *value > high)
        throw OptionError(what + " must lie between " + std::to_string(low) + " and " + std::to_string(high));
    return *value;
}

// A dash alone is an option word too, and is then refused as unknown. An empty word is not one,
// and goes to the plain words.
bool is_option_word(const std::string& word) { return word.size() > 0 && word[0] == '-'; }

void apply_command_line(Options& o, int argc, const char* const* argv)
{
    // Begins at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (!is_option_word(arg)) {
            o.words.push_back(arg);
            continue;
        }
        const OptionEntry& entry = apply_option(o, arg, [&](const std::string& name) -> std::string {
            if (i + 1 >= argc) throw OptionError(name + " needs a value");
            // Moves the loop's own index, so the value is not read again as an option or a word.
            return argv[++i];
        });
        // apply_option has just appended this value, so the list is not empty and its last element
        // is the one to keep. With a and b from the file, --input c makes a, b, c and then leaves
        // c; the flag is now set, so a further --input d gives c, d.
        if (&entry == find_option("--input")) {
            // The command line's inputs replace the config file's.
            if (!o.input_on_command_line) o.inputs.erase(o.inputs.begin(), o.inputs.end() - 1);
            o.input_on_command_line = true;
        }
    }
    check(o);
}

Options parse_options(int argc, const char* const* argv)
{
    Options o;
    apply_command_line(o, argc, argv);
    return o;
}

void apply_config(Options& o, std::istream& in, const std::string& path)
{
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before anything can skip the line, so blank and comment lines are included and
        // the number agrees with an editor's.
        number++;
        auto where = [&] { return path + ":" + std::to_string(number) + ": "; };
        // Tested outside the try block: this error already has its path and line, and the handler
        // below would put them in front again.
        if (size_t nul = line.find('\0'); nul != std::string::npos)
            throw ConfigError(where() + "a NUL byte at column " + std::to_string(nul + 1) + " (a config file is text)");
        try {
            // A ConfigError from the splitter is an OptionError too, so the handler below catches
            // it and adds the path and line that it lacks.
            std::vector<std::string> words = config_words(line);
            if (words.empty()) continue;
            if (words[0].rfind("--", 0) != 0)
                throw OptionError("'" + trim(line) + "' is not an option (--NAME [VALUE])");
            apply_config_words(o, words);
        } catch (const OptionError& e) {
            throw ConfigError(where() + e.what());
        }
    }
}

std::string config_path()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A value that is not an absolute path is passed over as if unset, and HOME is used.
    if (xdg && *xdg == '/') return std::string(xdg) + "/zelm/zelm.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/zelm/zelm.conf";
    // With neither variable usable there is no path, and load_options takes the empty string to
    // mean no config file.
    return "";
}

Options load_options(int argc, const char* const* argv, const std::string& config_file)
{
    // The command line alone first: it may ask for no config, and help and
    // the version answer whatever the file holds.
    Options alone = parse_options(argc, argv);
    // By now the whole command line has been checked, so a mistake in it is reported before any in
    // the file.
    if (config_file.empty() || alone.no_config || alone.help || alone.version) return alone;
    std::optional<std::string> text = read_config_file(config_file);
    if (!text) return alone;
    std::istringstream in(*text);
    // Starts from the defaults, not from `alone`, because the command line is applied a second
    // time below. Over `alone`, a --record target would already be in the list and be refused as
    // named twice.
    Options o;
    apply_config(o, in, config_file);
    // Must come after the file: a single setting keeps the value written last, which is how the
    // command line wins.
    apply_command_line(o, argc, argv);
    return o;
}
