// Text from outside (option values, config lines, file names, words) as a
// message repeats it: control characters and bytes that are no UTF-8 become
// \xNN, so nothing a user typed or a file holds reaches the terminal as a
// command to it.
#pragma once
#include <string>
#include <string_view>

std::string shown(std::string_view text);
// The same for a message of several lines: its line feeds stay.
std::string shown_lines(std::string_view text);
