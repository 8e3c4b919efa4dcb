// Runs the built program as a user would, for tests that check what a user
// sees: console lines, exit codes, dumped pictures.
#pragma once
#include <string>
#include <vector>

struct RunResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `program` (default: the built zelm) with the arguments, in `cwd` when
// given, with standard input from `stdin_text` (or /dev/null), environment
// additions "NAME=value". Kills it after timeout_s seconds.
RunResult run_program(const std::vector<std::string>& args, const std::string& cwd = "",
                      const std::string& program = ZELM_BINARY, const std::string& stdin_text = "",
                      const std::vector<std::string>& env = {}, int timeout_s = 120);

// Starts `args` (the program first, found on PATH) in the background, its
// standard output and error appended to `output_path`, standard input
// /dev/null; the caller ends it by the process id returned.
int start_program(const std::vector<std::string>& args, const std::string& output_path);

// A fresh empty folder under the build tree, removed again by the caller if wanted.
std::string make_temp_dir(const std::string& tag);

std::string read_file(const std::string& path);

// A console transcript split into its lines, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

// An indexed PNG read back: 320x200 indices and 256 RGB palette entries.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> indices;
    std::vector<unsigned char> palette;  // r, g, b per entry
};
bool read_indexed_png(const std::string& path, IndexedPicture& picture, std::string& error);

// Compares a dumped picture with the reference of that name in
// tests/<folder>/reference/. Returns an empty string when they agree. With
// ZELM_UPDATE_REFERENCES=1 in the environment a picture that differs (or has
// no reference) is written beside it as NAME.new.png, the number of changed
// pixels printed, and the comparison still fails; scripts/accept-references
// moves the reviewed pictures into place.
std::string compare_with_reference(const std::string& dump_path, const std::string& folder, const std::string& name);
// The same with the reference's path given.
std::string compare_with_reference_file(const std::string& dump_path, const std::string& reference,
                                        const std::string& name);
