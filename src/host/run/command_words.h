// What the host makes of the words on the command line. The system sees every
// word as given; the host takes a word that names an audio file as the input
// and says on stderr what it did with each other word but MUTE.
#pragma once
#include <cstdio>

#include "host/run/options.h"

// True when the word is meant as a file: a name that says it holds sound,
// or a path (it has a folder in it).
bool names_a_file(const std::string& word);

// Sets options.input from the first file among the words unless an explicit
// --input was given; writes one line to `log` for each word it takes or
// ignores. A word meant as a file that is not there is an error, as it is
// after --input: its line is returned ("" when there is none).
std::string take_words(Options& options, std::FILE* log);

// MUTE in any case among the words: random mode.
bool has_mute(const Options& options);
