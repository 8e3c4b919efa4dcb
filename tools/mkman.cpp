// Writes the manual page from its template, with the options, the inputs and
// the keys taken from the program's own help, so the two never disagree.
//
//   zelm_mkman TEMPLATE.in OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/run/options.h"
#include "scenes/scene_table.h"

namespace {

// Text as roff shows it: hyphens that stay hyphens, backslashes that stay.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else if (c == '"') out += "\\(dq";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string rows(const std::vector<HelpRow>& help)
{
    std::string out;
    for (auto& row : help) {
        if (row.left.empty()) {  // a second line of the row above
            out += ".br\n" + roff(row.right) + "\n";
            continue;
        }
        out += ".TP\n.B " + roff(row.left) + "\n" + roff(row.right) + "\n";
    }
    return out;
}

void put(std::string& text, const std::string& mark, const std::string& value)
{
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zelm_mkman TEMPLATE.in OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    if (!in || text.empty()) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string version = version_text();
    version = version.substr(version.find(' ') + 1);
    version.erase(version.find_last_not_of("\n") + 1);
    put(text, "@VERSION@\n", version + "\n");
    put(text, "@VERSION@", version);
    put(text, "@OPTIONS@\n", rows(option_rows()));
    put(text, "@INPUTS@\n", rows(input_help()));
    // The page says what each scene draws; the help names it only.
    put(text, "@KEYS@\n", rows(key_help(scene_key_descriptions<SceneKeys>())));
    std::ofstream out(argv[2]);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
