// The config file: read whole, but only a regular file of a bounded size, and
// its lines split into words as a shell splits them.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/run/options.h"

inline constexpr size_t config_max_bytes = 64 * 1024;

// The file's text; nullopt when there is none. A file that cannot be read,
// is no regular file or holds more than config_max_bytes throws ConfigError.
std::optional<std::string> read_config_file(const std::string& path);

// A line's words: blanks part them, 'single' and "double" quotes and a
// backslash work as in a shell (without expansions), and # at the start of a
// word begins a comment. Throws ConfigError (without the file and line) for
// an open quote or a backslash at the end.
std::vector<std::string> config_words(const std::string& line);
