/*
 * Reads the --card text into a CardConfig and tells which accepted settings the driver would miss.
 * Parsing splits the text at commas, takes the first part as the model and checks each key=value
 * after it against its own range, throwing at the first bad one. The second check is looser in
 * effect: it only words a warning, and the card is still built.
 */
#include "host/run/card_option.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "host/run/whole_number.h"

namespace {

// Lines the motherboard keeps: timer, keyboard, real-time clock, FPU.
bool card_irq_allowed(long irq) { return irq >= 2 && irq <= 15 && irq != 8 && irq != 13; }

long card_number(const std::string& key, const std::string& text)
{
    // The limit of 0xFFFF lets the value fit a long and, for base, a uint16_t.
    std::optional<uint64_t> value = parse_whole_number(text, 0xFFFF);
    if (!value) throw CardOptionError("--card: " + key + "=" + text + " is not a number");
    return (long)*value;
}

}  // namespace

CardConfig parse_card_option(const std::string& text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    // "sb16,irq=5" gives "sb16" and "irq=5". Even an empty text gives one part, so parts[0]
    // exists; a comma at the end gives an empty part, refused below as an unknown key.
    for (;;) {
        size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // Settings the text does not name keep the defaults of CardConfig; a key given twice takes its
    // last value.
    CardConfig config;
    const std::string& model = parts[0];
    if (model == "sb16") config.model = CardModel::sb16;
    else if (model == "sbpro") config.model = CardModel::sbpro;
    else if (model == "sb2") config.model = CardModel::sb2;
    else if (model == "none") config.model = CardModel::none;
    else throw CardOptionError("--card: unknown model \"" + model + "\" (sb16, sbpro, sb2 or none)");

    for (size_t i = 1; i < parts.size(); i++) {
        size_t equals = parts[i].find('=');
        // Without an equals sign this is the whole part, so "irq" alone passes the key check and
        // is then told that it needs a value.
        std::string key = parts[i].substr(0, equals);
        if (key != "base" && key != "irq" && key != "dma" && key != "hdma")
            throw CardOptionError("--card: \"" + parts[i] + "\" is not base=, irq=, dma= or hdma=");
        if (equals == std::string::npos)
            throw CardOptionError("--card: " + key + " needs a value, as in " + key + "=5");
        long v = card_number(key, parts[i].substr(equals + 1));
        if (key == "base") {
            // The low four bits must be zero: 0x220 passes, 0x225 leaves 5 and is refused. In the
            // message, substr(5) drops "base=".
            if (v < 0x210 || v > 0x280 || (v & 0x0F))
                throw CardOptionError("--card: base must be 0x210..0x280 in steps of 0x10, not " + parts[i].substr(5));
            config.base = (uint16_t)v;
        } else if (key == "irq") {
            if (!card_irq_allowed(v))
                throw CardOptionError("--card: irq must be 2..7, 9..12, 14 or 15, not " + std::to_string(v));
            config.irq = (int)v;
        } else if (key == "dma") {
            // No lower bound is needed, as the number was parsed as unsigned.
            if (v > 3) throw CardOptionError("--card: dma must be 0..3, not " + std::to_string(v));
            config.dma8 = (int)v;
        } else {
            // Only hdma is left here, since other keys were refused above.
            if (v < 5 || v > 7) throw CardOptionError("--card: hdma must be 5..7, not " + std::to_string(v));
            config.dma16 = (int)v;
        }
    }
    return config;
}

std::string unprobed_card_settings(const CardConfig& config)
{
    // The option takes any hdma the card can have, and every base the driver
    // scans; IRQ 9 answers on the cascade as IRQ 2 does.
    auto tried = [](int v, std::initializer_list<int> list) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    std::string off;
    // IRQs 4, 6, 12, 14 and 15 pass the parser but end up here, as does DMA 2 below:
    // "irq=12,dma=2" names both in one line.
    if (config.model != CardModel::none && !tried(config.irq, {2, 3, 5, 7, 9, 10, 11}))
        off = "irq=" + std::to_string(config.irq);
    if (config.model != CardModel::none && !tried(config.dma8, {0, 1, 3}))
        off += (off.empty() ? "dma=" : ",dma=") + std::to_string(config.dma8);
    if (off.empty()) return "";
    return "--card " + off +
           ": the driver tests only irq 2 (9), 3, 5, 7, 10 and 11 and dma 0, 1 and 3, so it will "
           "not find this card";
}
