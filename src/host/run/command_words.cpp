/*
 * Sorts the plain words of the command line. MUTE is left for has_mute(), sound files and folders
 * become the inputs, and other words are ignored with a line in the log. A named file that does
 * not exist gives an error text, which ends the run; an empty result means go on.
 */
#include "host/run/command_words.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "host/audio/sound_files.h"
#include "host/run/shown_text.h"

namespace {

std::string lower(std::string s)
{
    // tolower() is undefined for negative values, which a plain char above 127 may have.
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

bool is_mute(const std::string& word) { return lower(word) == "mute"; }

}  // namespace

std::string take_words(Options& o, std::FILE* log)
{
    std::vector<std::string> taken;
    auto ignore = [&](const std::string& word, const std::string& why) {
        std::fprintf(log, "zelm: ignoring %s: %s\n", shown(word).c_str(), why.c_str());
    };
    for (auto& word : o.words) {
        if (is_mute(word)) continue;
        std::error_code ec;
        // With an error code given, a path that cannot be looked up counts as no folder instead of
        // throwing.
        bool folder = std::filesystem::is_directory(word, ec);
        bool meant_as_file = has_sound_extension(word) || word.find('/') != std::string::npos;
        // Comes before the --input test, so a missing file is an error even when --input would
        // win.
        if (meant_as_file && !std::filesystem::exists(word, ec)) return "cannot open input " + word + ": no such file";
        if (!folder && !meant_as_file) {
            std::fprintf(log,
                         "zelm: ignoring the word '%s' (only MUTE means something; an audio file plays; see --help)\n",
                         shown(word).c_str());
            continue;
        }
        if (o.input_on_command_line) {
            ignore(word, "--input " + shown(o.inputs.front()) + " is given");
            continue;
        }
        std::vector<std::string> files = folder ? sound_files_in(word) : std::vector<std::string>{word};
        if (files.empty()) ignore(word, "the folder holds no sound files");
        taken.insert(taken.end(), files.begin(), files.end());
    }
    if (taken.empty()) return "";
    // Reached only with at least one file; otherwise the inputs stay as the options set them.
    o.inputs = taken;
    if (taken.size() == 1)
        std::fprintf(log, "zelm: taking %s as --input %s\n", shown(taken[0]).c_str(), shown(taken[0]).c_str());
    else std::fprintf(log, "zelm: taking %zu files as the input, one after another\n", taken.size());
    return "";
}

bool has_mute(const Options& o) { return std::any_of(o.words.begin(), o.words.end(), is_mute); }
