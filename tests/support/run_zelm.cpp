/*
 * Runs programs in child processes and checks pictures for the tests. One path forks a program,
 * feeds it input and gathers its two output streams until both end or a deadline passes; another
 * leaves the program running and hands back only its process id. The picture path decodes a dump
 * and its reference into palette indices and colours, then reports the first kind of difference as
 * text, where an empty string means they agree. The environment variable ZELM_UPDATE_REFERENCES
 * switches that comparison to saving new pictures.
 */
#include "support/run_zelm.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

RunResult run_program(const std::vector<std::string>& args, const std::string& cwd, const std::string& program,
                      const std::string& stdin_text, const std::vector<std::string>& env, int timeout_s)
{
    RunResult result;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // With no pipes the caller gets the default result: exit code -1 and empty output.
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // A child still holding this write end would never see the end of its own standard input.
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // The user's own config file never reaches a test; a test may name another.
        static const std::string no_config = "XDG_CONFIG_HOME=" + std::string(ZELM_BUILD_DIR) + "/test-tmp/no-config";
        putenv(const_cast<char*>(no_config.c_str()));
        // These come after the line above, so an XDG_CONFIG_HOME among them replaces the default.
        // putenv keeps the pointer it is given, hence the copies.
        for (auto& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(strdup(program.c_str()));
        for (auto& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        // A process group of its own lets the timeout below reach the program's descendants too.
        setpgid(0, 0);
        // execv does not search PATH, and a relative program path is resolved after the chdir
        // above. Exit code 127 means it could not be run, 126 that the folder could not be
        // entered.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent gives up the child's ends; while it held a write end, the reads below would never
    // report end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (!stdin_text.empty()) {
        ssize_t ignored = write(in_pipe[1], stdin_text.data(), stdin_text.size());
        (void)ignored;
    }
    // Closing ends the child's input, at once when stdin_text is empty.
    close(in_pipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buffer[65536];
    while (open_fds > 0) {
        // Recomputed each round, so the timeout bounds the whole run and not each wait for output.
        int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                     .count();
        if (ms <= 0) {
            // The group exists only once the child has reached setpgid; the second kill covers a
            // child that has not.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, ms) <= 0) continue;
        for (int i = 0; i < 2; i++) {
            // A hang-up is read as well, since only a read returning 0 shows that the buffered
            // output is used up. poll skips entries whose fd is -1.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, (size_t)n);
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal's number is added to 128, as shells do: a program killed at the deadline by SIGKILL
    // (9) gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int start_program(const std::vector<std::string>& args, const std::string& output_path)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Appending keeps what earlier programs wrote to the same log.
        int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string make_temp_dir(const std::string& tag)
{
    // The process id separates test programs running at once, the counter the calls within one:
    // tag "rtmp" in process 812 gives "rtmp-812-0", then "rtmp-812-1". An earlier run may have had
    // the same id, so leftovers are removed first.
    static std::atomic<int> counter{0};
    std::string dir = std::string(ZELM_BUILD_DIR) + "/test-tmp/" + tag + "-" + std::to_string(getpid()) + "-" +
                      std::to_string(counter++);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Blank lines are kept, but a final line feed adds no extra entry: "a\n\nb\n" gives "a", ""
    // and "b".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool read_indexed_png(const std::string& path, IndexedPicture& picture, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open";
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the first read.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        error = path + ": not a PNG";
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // One byte per pixel is what the row reads below rely on: each row fills exactly width bytes
    // of indices.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        error = path + ": not an 8-bit indexed PNG";
        return false;
    }
    picture.width = (int)png_get_image_width(png, info);
    picture.height = (int)png_get_image_height(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    picture.palette.clear();
    for (int i = 0; i < count; i++) {
        picture.palette.push_back(colours[i].red);
        picture.palette.push_back(colours[i].green);
        picture.palette.push_back(colours[i].blue);
    }
    picture.indices.assign((size_t)picture.width * picture.height, 0);
    for (int y = 0; y < picture.height; y++)
        png_read_row(png, picture.indices.data() + (size_t)y * picture.width, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

namespace {

// Pixels whose index or shown colour differs; every pixel when the sizes do.
size_t changed_pixels(const IndexedPicture& a, const IndexedPicture& b)
{
    if (a.width != b.width || a.height != b.height) return (size_t)std::max(a.width * a.height, b.width * b.height);
    auto colour = [](const IndexedPicture& p, size_t i) {
        // Index 5 takes palette bytes 15 to 17. An index beyond the palette gives -1s, which no
        // real colour equals.
        size_t at = (size_t)p.indices[i] * 3;
        return at + 2 < p.palette.size() ? std::array<int, 3>{p.palette[at], p.palette[at + 1], p.palette[at + 2]}
                                         : std::array<int, 3>{-1, -1, -1};
    };
    size_t n = 0;
    for (size_t i = 0; i < a.indices.size(); i++)
        if (a.indices[i] != b.indices[i] || colour(a, i) != colour(b, i)) n++;
    return n;
}

}  // namespace

std::string compare_with_reference_file(const std::string& dump_path, const std::string& reference,
                                        const std::string& name)
{
    IndexedPicture got, want;
    std::string error;
    if (!read_indexed_png(dump_path, got, error)) return error;
    // A failure here is not returned yet: update mode accepts a missing reference, and otherwise
    // the error text is used further down.
    bool have_reference = read_indexed_png(reference, want, error);
    const char* update = std::getenv("ZELM_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        // The new picture goes beside the reference for a person to look at;
        // scripts/accept-references moves it into place.
        std::string fresh = reference.substr(0, reference.size() - 4) + ".new.png";
        if (have_reference && got.palette == want.palette && got.indices == want.indices) {
            // A picture that matches again makes an earlier .new.png stale.
            std::filesystem::remove(fresh);
            return "";
        }
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        std::filesystem::copy_file(dump_path, fresh, std::filesystem::copy_options::overwrite_existing);
        std::string what =
            have_reference ? std::to_string(changed_pixels(got, want)) + " pixels changed" : "no reference yet";
        std::printf("%s: %s; the new picture is %s\n", name.c_str(), what.c_str(), fresh.c_str());
        return name + ": " + what + " (" + fresh + " waits for review; scripts/accept-references takes it)";
    }
    if (!have_reference) return error + " (make it with ZELM_UPDATE_REFERENCES=1, see README)";
    if (got.width != want.width || got.height != want.height) return name + ": size differs";
    if (got.palette != want.palette) return name + ": palette differs from the reference";
    size_t differing = 0, first = 0;
    // The count rises only on a mismatch, so first is set once, at the earliest one. With width
    // 320, position 645 is reported as (5, 2).
    for (size_t i = 0; i < got.indices.size(); i++)
        if (got.indices[i] != want.indices[i] && differing++ == 0) first = i;
    if (differing)
        return name + ": " + std::to_string(differing) + " pixels differ from the reference, first at (" +
               std::to_string(first % got.width) + ", " + std::to_string(first / got.width) + ")";
    return "";
}

std::string compare_with_reference(const std::string& dump_path, const std::string& folder, const std::string& name)
{
    return compare_with_reference_file(
        dump_path, std::string(ZELM_SOURCE_DIR) + "/tests/" + folder + "/reference/" + name + ".png", name);
}
