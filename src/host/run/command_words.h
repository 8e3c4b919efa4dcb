// What the host makes of the words on the command line. The system sees every
// word as given; the host takes a word that names an audio file as the input
// and says on stderr what it did with each other word but MUTE.
#pragma once
#include <cstdio>

#include "host/run/options.h"

// True when the word names an existing file whose name says it holds sound.
bool names_audio_file(const std::string& word);

// Sets options.inputs from the audio files among the words (a folder: the
// sound files in it, by name), in their order, unless an explicit --input was
// given; writes one line to `log` for each word it ignores and one for what
// it takes.
void take_words(Options& options, std::FILE* log);

// MUTE in any case among the words: random mode.
bool has_mute(const Options& options);
