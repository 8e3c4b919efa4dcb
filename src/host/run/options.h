// The command line: words without "--" belong to the system, options to the host.
#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/record/record_settings.h"

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The config file's: reported without the command line's usage.
struct ConfigError : OptionError {
    using OptionError::OptionError;
};

// Where --quiet keeps the system's console lines away from.
enum class Quiet { off, terminal, everywhere };

// The card's line-in level: fixed in dB, or automatic.
struct GainSetting {
    bool automatic = false;
    double db = 0;
};

struct Options {
    // Empty: monitor where the host has one, else default; several: files one after another.
    std::vector<std::string> inputs;
    bool list_inputs = false;
    std::string card = "sb16";
    unsigned fps = 70;
    unsigned scale = 3;
    bool fullscreen = false;
    unsigned present_rate = 0;  // 0: the display's refresh
    bool headless = false;
    std::optional<uint32_t> frames;
    std::string keys;
    std::string dump_dir;
    unsigned dump_every = 1;
    std::optional<uint32_t> memory;
    std::string trace_ports;
    bool stats = false;
    Quiet quiet = Quiet::off;
    GainSetting gain;
    RecordSettings record;
    bool no_config = false;
    bool input_on_command_line = false;  // an explicit --input, which files named as words do not replace
    bool help = false;
    bool version = false;
    std::vector<std::string> words;
};

// The command line alone. Throws OptionError for an unknown or malformed option.
Options parse_options(int argc, const char* const* argv);
// The config file's lines (when the file exists and --no-config is not given),
// then the command line over them. A bad line throws ConfigError naming the
// file and the line.
Options load_options(int argc, const char* const* argv, const std::string& config_file);
// Options written as on the command line, one a line, its words as a shell
// reads them; # starts a comment.
void apply_config(Options& options, std::istream& in, const std::string& path);
// $XDG_CONFIG_HOME/zelm/zelm.conf, else ~/.config/zelm/zelm.conf.
std::string config_path();
std::string usage_text();
// Two columns of the help and of the manual page.
struct HelpRow {
    std::string left, right;
};
std::vector<HelpRow> option_rows();  // every option, its argument, its meaning and default
std::vector<HelpRow> input_help();   // what --input takes
// The scenes' keys and what each picks, as the system's table lists them
// (only the entry point sees it: scene_key_rows<SceneKeys>() there).
using SceneKeys = std::vector<HelpRow>;
SceneKeys in_key_order(SceneKeys scenes);  // F1..F12, then Alt+F1..
std::vector<HelpRow> key_help(SceneKeys scenes);
// The usage line, every option with its meaning and default, the inputs, the keys.
std::string help_text(const SceneKeys& scenes);
const char* version_text();
// The answer to --help or --version on standard output, and the exit code
// (0) when the options asked for one; -1 when the run is to go on.
int answer_help_or_version(const Options& options, const SceneKeys& scenes);
// An option error as every host reports it: one line, then the usage unless
// the config file is at fault; exit code 2.
int report_option_error(const std::exception& error);
// --gain's value: auto, or a level in dB from -20 to +40 (a sign and a
// fraction allowed: +6, -3.5); throws OptionError.
GainSetting parse_gain(const std::string& text);
// A whole number in [low, high], decimal or 0x hexadecimal; throws OptionError.
uint64_t parse_number(const std::string& text, uint64_t low, uint64_t high, const std::string& what);
