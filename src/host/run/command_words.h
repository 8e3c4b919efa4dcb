// What the host makes of the words on the command line. The system sees every
// word as given; the host takes a word that names an audio file as the input
// and says on stderr what it did with each other word but MUTE.
#pragma once
#include <cstdio>

#include "host/run/options.h"

// Sets options.inputs from the audio files among the words (a folder: the
// sound files in it, by name), in their order, unless an explicit --input was
// given; writes one line to `log` for each word it ignores and one for what
// it takes. A word meant as a file (an audio file's name, or a path) that is
// not there is an error, as it is after --input: its line is returned ("" when
// there is none).
std::string take_words(Options& options, std::FILE* log);

// MUTE in any case among the words: random mode.
bool has_mute(const Options& options);
