#include "host/run/command_words.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string lower(std::string s)
{
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

bool is_mute(const std::string& word) { return lower(word) == "mute"; }

}  // namespace

namespace {

// Formats libsndfile reads, and common ones it does not: those are taken too,
// so that the input's error can say how to feed them.
bool has_audio_extension(const std::string& word)
{
    static const char* const extensions[] = {".wav", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".aiff", ".aif",
                                             ".au",  ".snd",  ".caf", ".w64", ".m4a",  ".aac", ".wma",  ".mp2"};
    std::string ext = lower(std::filesystem::path(word).extension().string());
    return std::any_of(std::begin(extensions), std::end(extensions), [&](const char* e) { return ext == e; });
}

}  // namespace

bool names_a_file(const std::string& word) { return has_audio_extension(word) || word.find('/') != std::string::npos; }

std::string take_words(Options& o, std::FILE* log)
{
    bool taken = false;
    for (auto& word : o.words) {
        if (is_mute(word)) continue;
        if (!names_a_file(word)) {
            std::fprintf(log,
                         "zelm: ignoring the word '%s' (only MUTE means something; an audio file plays; see --help)\n",
                         word.c_str());
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::exists(word, ec)) return "cannot open input " + word + ": no such file";
        if (o.input_on_command_line) {
            std::fprintf(log, "zelm: ignoring %s: --input %s is given\n", word.c_str(), o.input->c_str());
        } else if (taken) {
            std::fprintf(log, "zelm: ignoring %s: the input is already %s\n", word.c_str(), o.input->c_str());
        } else {
            o.input = word;
            taken = true;
            std::fprintf(log, "zelm: taking %s as --input %s\n", word.c_str(), word.c_str());
        }
    }
    return "";
}

bool has_mute(const Options& o) { return std::any_of(o.words.begin(), o.words.end(), is_mute); }
