/*
 * Sound files are picked by extension alone, without looking at their contents; the folder listing
 * puts each entry's bare name through the same test.
 */
#include "host/audio/sound_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string lower(std::string s)
{
    // std::tolower is undefined for a negative char, so bytes above 127 pass through unsigned char
    // first.
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

}  // namespace

bool has_sound_extension(const std::string& path)
{
    // clang-format off
    static const char* const extensions[] = {
        ".wav", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".aiff", ".aif", ".au", ".snd", ".caf", ".w64",
        ".m4a", ".m4b", ".aac", ".alac", ".wma", ".mp2", ".mka", ".ac3", ".wv", ".ape", ".spx", ".amr", ".weba",
        ".mp4", ".m4v", ".mkv", ".webm", ".mov", ".avi", ".wmv", ".flv", ".ts", ".3gp", ".mpg", ".mpeg", ".ogv"};
    // clang-format on
    std::string ext = lower(std::filesystem::path(path).extension().string());
    // ext keeps its dot: "Song.FLAC" gives ".flac" and matches, while a name without an extension
    // gives an empty string and does not.
    return std::any_of(std::begin(extensions), std::end(extensions), [&](const char* e) { return ext == e; });
}

std::vector<std::string> sound_files_in(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list through ec, not an exception.
    for (auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec) || !has_sound_extension(name)) continue;
        files.push_back(entry.path().string());
    }
    // Directory order is unspecified; this sort goes by bytes, so "B.wav" comes before "a.wav".
    std::sort(files.begin(), files.end());
    return files;
}
