// Which files hold sound, by their names, for the words of the command line
// and the folders given as input.
#pragma once
#include <string>
#include <vector>

// A file whose name says it holds sound (or a video's, with its sound).
bool has_sound_extension(const std::string& path);
// The regular files with such names in `folder`, sorted by name; hidden ones left out.
std::vector<std::string> sound_files_in(const std::string& folder);
