/*
 * Turns option texts and target names into checked values, throwing RecordError with the offending
 * text for what does not fit. record_target combines three sources in order: the struct's file
 * defaults, then the stream defaults where container_for finds a URL scheme, then the settings
 * that are not 0. Messages about a scheme that is not supported go through shown_address, which
 * cuts the address down to scheme and server.
 */
#include "host/record/record_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

bool all_digits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

ContainerKind container_for(const std::string& path)
{
    if (auto scheme = path.find("://"); scheme != std::string::npos) {
        std::string name = lower(path.substr(0, scheme));
        // shown_address keeps the scheme as it was, so the same offset finds the server in its
        // result.
        std::string host = shown_address(path).substr(scheme + 3);
        const char* muxer = name == "rtmp" || name == "rtmps"    ? "flv"
                            : name == "srt" || name == "icecast" ? "mpegts"
                                                                 : nullptr;
        if (!muxer)
            throw RecordError("--record: " + shown_address(path) +
                              ": a stream goes to rtmp://, rtmps://, srt:// or icecast://");
        // A leading colon means a port with no host before it.
        if (host.empty() || host[0] == ':') throw RecordError("--record: " + path + ": the URL names no server");
        return {muxer, "libx264", "aac", true};
    }
    // Only the part after the last slash is searched, so a dot in a directory name is not taken
    // for an extension.
    std::string name = path.substr(path.find_last_of('/') + 1);
    auto dot = name.find_last_of('.');
    std::string ext = lower(dot == std::string::npos ? "" : name.substr(dot));
    if (ext == ".mp4") return {"mp4", "libx264", "aac"};
    if (ext == ".mkv") return {"matroska", "libx264", "flac"};
    if (ext == ".webm") return {"webm", "libvpx-vp9", "libopus"};
    throw RecordError("--record: " + path +
                      ": the file name must end in .mp4, .mkv or .webm, or a stream's URL start with rtmp://, "
                      "rtmps://, srt:// or icecast://");
}

std::string shown_address(const std::string& url)
{
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    std::string server = url.substr(scheme + 3);
    // The path and query go first, so that an @ in them is not taken for the end of the login. The
    // last @ then counts, as a password may hold one: u:p@q@host:1935/app becomes host:1935.
    server = server.substr(0, server.find_first_of("/?"));
    if (auto at = server.rfind('@'); at != std::string::npos) server = server.substr(at + 1);
    return url.substr(0, scheme + 3) + server;
}

RecordTarget record_target(const RecordSettings& settings, const std::string& path)
{
    RecordTarget target;
    target.path = path;
    target.stream = container_for(path).stream;
    if (target.stream) {
        target.width = 1280;
        target.height = 960;
        target.fps = 60;
        target.bitrate_kbps = 6000;
    }
    // The width stands for both sizes, since parse_record_size accepts neither without the other.
    if (settings.width) {
        target.width = settings.width;
        target.height = settings.height;
    }
    if (settings.fps) target.fps = settings.fps;
    if (settings.bitrate_kbps) target.bitrate_kbps = settings.bitrate_kbps;
    target.skip_intro = settings.skip_intro;
    return target;
}

void parse_record_size(const std::string& text, RecordSettings& settings)
{
    auto bad = [&]() {
        return RecordError("--record-size needs WxH with even numbers from 16 to 7680, not '" + text + "'");
    };
    auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) throw bad();
    auto number = [&](const std::string& part) {
        // Five digits at most keep atoi within int; the range check then does the rest. Signs and
        // spaces fail as non-digits.
        if (part.size() > 5 || !all_digits(part)) throw bad();
        int v = std::atoi(part.c_str());
        if (v < 16 || v > 7680 || v % 2 != 0) throw bad();
        return v;
    };
    settings.width = number(text.substr(0, x));
    settings.height = number(text.substr(x + 1));
}

int parse_record_bitrate(const std::string& text)
{
    std::string digits = text;
    int scale = 1;
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) digits.pop_back();
    else if (!digits.empty() && (digits.back() == 'm' || digits.back() == 'M')) digits.pop_back(), scale = 1000;
    // Six digits times 1000 still fit a 32-bit long. Anything longer or not all digits becomes 0,
    // which the range check below refuses; 6M gives 6 * 1000 = 6000.
    long value = digits.size() <= 6 && all_digits(digits) ? std::atol(digits.c_str()) * scale : 0;
    if (value < 100 || value > 100000)
        throw RecordError("--record-bitrate needs kbit/s from 100 to 100000 (6000, 6000k or 6M), not '" + text + "'");
    return (int)value;
}
