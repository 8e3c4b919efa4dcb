#include "host/run/command_words.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/run/shown_text.h"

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

bool names_audio_file(const std::string& word)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(word, ec) && has_audio_extension(word);
}

void take_words(Options& o, std::FILE* log)
{
    bool taken = false;
    for (auto& word : o.words) {
        if (is_mute(word)) continue;
        std::string name = shown(word);
        if (names_audio_file(word)) {
            if (o.input_on_command_line) {
                std::fprintf(log, "zelm: ignoring %s: --input %s is given\n", name.c_str(), shown(*o.input).c_str());
            } else if (taken) {
                std::fprintf(log, "zelm: ignoring %s: the input is already %s\n", name.c_str(),
                             shown(*o.input).c_str());
            } else {
                o.input = word;
                taken = true;
                std::fprintf(log, "zelm: taking %s as --input %s\n", name.c_str(), name.c_str());
            }
            continue;
        }
        if (has_audio_extension(word)) {
            std::fprintf(log, "zelm: ignoring %s: no such file\n", name.c_str());
            continue;
        }
        std::fprintf(log, "zelm: ignoring the word '%s' (only MUTE means something; an audio file plays; see --help)\n",
                     name.c_str());
    }
}

bool has_mute(const Options& o) { return std::any_of(o.words.begin(), o.words.end(), is_mute); }
