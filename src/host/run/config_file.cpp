/*
 * Opens a path, refuses what is not a regular file of bounded size, and returns its bytes
 * unparsed; a separate splitter turns one line of text into shell-like words. The two share no
 * state, and the caller cuts the text into lines between them. Failures leave as ConfigError,
 * naming the path when the reader throws and without it when the splitter does.
 */
#include "host/run/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* kind_of(mode_t mode)
{
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

// Closes the descriptor on each way out of read_config_file, the throws included. Make one only
// after open has succeeded.
struct Descriptor {
    int fd;
    ~Descriptor() { close(fd); }
};

// The carriage return counts as a blank, so a line from a file with CR LF endings leaves no stray
// byte on its last word.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::optional<std::string> read_config_file(const std::string& path)
{
    // Opened without waiting (a pipe with no writer would hold the start) and
    // looked at before a byte is read (a device may never end).
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means that a part of the path meant as a folder is something else, so the file
        // cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw ConfigError("cannot read " + path + ": " + std::strerror(errno));
    }
    Descriptor file{fd};
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file tested is the one read below.
    if (fstat(fd, &st) != 0) throw ConfigError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw ConfigError("cannot read " + path + ": it is a folder");
    if (!S_ISREG(st.st_mode))
        throw ConfigError("cannot read " + path + ": it is " + kind_of(st.st_mode) + ", not a regular file");
    auto too_large = [&](uint64_t bytes) {
        return ConfigError(path + " holds " + std::to_string(bytes) + " bytes; a config file holds at most " +
                           std::to_string(config_max_bytes) + " (64 KiB)");
    };
    if ((uint64_t)st.st_size > config_max_bytes) throw too_large((uint64_t)st.st_size);
    // One byte more than the bound tells a file that grew since.
    std::string text(config_max_bytes + 1, '\0');
    size_t got = 0;
    // read may deliver less than asked for, so it is repeated until the end of the file or a full
    // buffer.
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ConfigError("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0) break;
        got += (size_t)n;
    }
    if (got > config_max_bytes) throw too_large(got);
    text.resize(got);
    return text;
}

std::vector<std::string> config_words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word: '' gives one empty word, a run of blanks gives
    // none.
    bool in_word = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (blank(c)) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '#' && !in_word) {
            break;
        } else if (c == '\'') {
            size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) throw ConfigError("a ' quote is not closed");
            // Quoted text joins the word in progress: a'b c'd becomes the one word "ab cd".
            word += line.substr(i + 1, end - i - 1);
            i = end;
            in_word = true;
        } else if (c == '"') {
            for (i++;; i++) {
                if (i >= line.size()) throw ConfigError("a \" quote is not closed");
                if (line[i] == '"') break;
                // Inside double quotes a backslash keeps its meaning only before these.
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[i + 1]) != std::string_view::npos)
                    i++;
                word += line[i];
            }
            in_word = true;
        } else if (c == '\\') {
            if (++i >= line.size()) throw ConfigError("the line ends in a backslash (a line does not go on)");
            word += line[i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}
