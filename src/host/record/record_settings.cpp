/*
 * Turns command-line texts into recording settings, throwing RecordError with a message that
 * quotes the text it refused.
 */
#include "host/record/record_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

ContainerKind container_for(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Directories are cut off
    // first, so the dot in a.mp4/clip is not taken for an extension.
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    if (ext == ".mp4") return {"mp4", "libx264", "aac"};
    if (ext == ".mkv") return {"matroska", "libx264", "flac"};
    if (ext == ".webm") return {"webm", "libvpx-vp9", "libopus"};
    throw RecordError("--record: " + path + ": the file name must end in .mp4, .mkv or .webm");
}

void parse_record_size(const std::string& text, RecordSettings& settings)
{
    auto bad = [&]() {
        return RecordError("--record-size needs WxH with even numbers from 16 to 7680, not '" + text + "'");
    };
    auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) throw bad();
    auto number = [&](const std::string& part) {
        // Five digits at most keep atoi within int. Signs, spaces and a second x, as in 640x480x2,
        // are refused here too.
        if (part.empty() || part.size() > 5 || !std::all_of(part.begin(), part.end(), ::isdigit)) throw bad();
        int v = std::atoi(part.c_str());
        if (v < 16 || v > 7680 || v % 2 != 0) throw bad();
        return v;
    };
    settings.width = number(text.substr(0, x));
    settings.height = number(text.substr(x + 1));
}
