// Builds the font file from its text source: a header with the magic and the
// glyph size, then one 8-byte record (code, 7 rows) for each code 32..255.
//
//   zelm_mkfont SOURCE.txt OUTPUT.QFN
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses the text into a map from code to row bytes and opens the output only once every code has
// its glyph, so a bad source stops the run before the output is touched. A glyph's rows gather in
// a pending list and enter the map when the next code line or the end of the input closes it. The
// map sorts by code, so the source may list glyphs in any order.
constexpr int first_code = 32, last_code = 255;
constexpr int columns = 5, rows = 7;
const char magic[] = "Quarnelbrooke Font File";

[[noreturn]] void fail(const std::string& source, int line, const std::string& what)
{
    std::cerr << source << ":" << line << ": " << what << "\n";
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zelm_mkfont SOURCE.txt OUTPUT.QFN\n";
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in) {
        std::cerr << "cannot read " << source << "\n";
        return 1;
    }

    std::map<int, std::vector<uint8_t>> glyphs;
    int code = -1, code_line = 0;
    std::vector<uint8_t> pending;
    std::string text;
    int line = 0;
    auto finish = [&]() {
        // No glyph is open before the first code line, so that call does nothing.
        if (code < 0) return;
        if ((int)pending.size() != rows) fail(source, code_line, "glyph " + std::to_string(code) + " needs 7 rows");
        glyphs[code] = pending;
        code = -1;
    };
    while (std::getline(in, text)) {
        line++;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == ';') continue;
        if (text.rfind("code ", 0) == 0) {
            finish();
            std::istringstream words(text.substr(5));
            if (!(words >> code) || code < first_code || code > last_code)
                fail(source, line, "a code from 32 to 255 expected");
            // The glyph before is already stored by finish(), so a code repeated straight after
            // itself is caught too.
            if (glyphs.count(code)) fail(source, line, "code " + std::to_string(code) + " given twice");
            code_line = line;
            pending.clear();
            continue;
        }
        if (code < 0) fail(source, line, "a row outside a glyph");
        if ((int)text.size() != columns || text.find_first_not_of("#.") != std::string::npos)
            fail(source, line, "a row is 5 characters of '#' and '.'");
        if ((int)pending.size() == rows) fail(source, line, "glyph " + std::to_string(code) + " has more than 7 rows");
        // For example, "##..#" sets bits 0, 1 and 4: 1 + 2 + 16 = 19.
        uint8_t bits = 0;
        for (int k = 0; k < columns; k++)
            if (text[k] == '#') bits |= (uint8_t)(1u << k);  // bit k = column k, column 0 leftmost
        pending.push_back(bits);
    }
    finish();
    for (int c = first_code; c <= last_code; c++)
        if (!glyphs.count(c)) fail(source, line, "no glyph for code " + std::to_string(c));

    std::vector<uint8_t> file = {1, 0};
    // The - 1 leaves out the string's closing zero byte. The header is 2 + 23 + 2 = 27 bytes, and
    // 224 records of 8 bytes bring the file to 1819.
    file.insert(file.end(), magic, magic + sizeof magic - 1);
    file.push_back(columns);
    file.push_back(rows);
    for (auto& [c, bits] : glyphs) {
        file.push_back((uint8_t)c);
        file.insert(file.end(), bits.begin(), bits.end());
    }

    const std::string output = argv[2];
    std::FILE* out = std::fopen(output.c_str(), "wb");
    // Buffered bytes may reach the disk only at fclose, so its result counts as well.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::cerr << "cannot write " << output << "\n";
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
