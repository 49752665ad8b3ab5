#pragma once
// What a chip saw, from two kinds of trace, in one notation (the kernel-node
// fixture's): the simulated bench's trace of board calls, turned into the
// bytes each transfer put on the wire, the changes the chip sees on its
// pins (released when the connection ends) and the single-wire patterns
// that reached it on a driven wire pin;
// and the fixture's own trace, without the cut patterns a board sent again.

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace chipview {

// "key=value" words of one trace line, and its result.
struct SLine {
    std::string op;
    std::map<std::string, std::string> keys;
    int result = 0;
};

inline SLine Parse(const std::string& text) {
    SLine line;
    const size_t arrow = text.find(" => ");
    std::istringstream words(text.substr(0, arrow) + (arrow == std::string::npos ? "" : " " + text.substr(arrow + 4)));
    words >> line.op;
    std::string word;
    bool first = true;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) {
            if (first && arrow != std::string::npos) line.result = std::stoi(word);
        } else {
            line.keys[word.substr(0, eq)] = word.substr(eq + 1);
        }
        first = first && eq != std::string::npos;
    }
    return line;
}

inline std::vector<std::string> Split(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The register address as the bytes a board sends, high byte first.
inline std::string RegisterBytes(int length, unsigned long reg) {
    static const char digits[] = "0123456789abcdef";
    std::string bytes;
    for (int i = length - 1; i >= 0; --i) {
        const unsigned byte = (reg >> (8 * i)) & 0xFF;
        bytes += digits[byte >> 4];
        bytes += digits[byte & 15];
    }
    return bytes;
}

inline std::vector<std::string> FromBench(const std::string& trace, int wirePin = 32) {
    std::vector<std::string> view;
    std::map<int, int> driven, latch;
    std::string wireValue = "0";
    const auto pin = [&](int p, int drive, int level) {
        const int before = driven[p] ? latch[p] : 0, wasDriven = driven[p];
        driven[p] = drive;
        latch[p] = level;
        if (wasDriven != drive || before != (drive ? level : 0))
            view.push_back("PIN pin=" + std::to_string(p) + " drive=" + std::to_string(drive) +
                           " level=" + std::to_string(drive ? level : 0));
    };
    for (const std::string& text : Split(trace)) {
        const SLine line = Parse(text);
        if (line.op == "CONNECT") {
            view.push_back(text);
            driven.clear(), latch.clear();
        } else if (line.op == "DISCONNECT") {
            // A board's pins are released when its connection ends.
            for (auto& [p, drive] : std::map<int, int>(driven)) pin(p, 0, 0);
            view.push_back(text);
        } else if (line.op == "I2CW" || line.op == "I2CR") {
            const int alen = std::stoi(line.keys.at("alen"));
            const std::string reg = RegisterBytes(alen, std::stoul(line.keys.at("reg"), nullptr, 16));
            std::string xfer = "XFER slave=" + line.keys.at("slave");
            if (line.op == "I2CW")
                xfer += " write=" + reg + line.keys.at("data");
            else
                xfer += (alen ? " write=" + reg : std::string()) + " read=" + line.keys.at("len");
            xfer += " => " + std::to_string(line.result);
            if (line.op == "I2CR" && line.result == 0) xfer += " data=" + line.keys.at("data");
            view.push_back(xfer);
        } else if (line.result != 0) {
            continue;
        } else if (line.op == "GPIODIR") {
            const int p = std::stoi(line.keys.at("pin"));
            pin(p, std::stoi(line.keys.at("dir")), latch[p]);
        } else if (line.op == "GPIOSET") {
            const int p = std::stoi(line.keys.at("pin"));
            pin(p, driven[p], std::stoi(line.keys.at("level")));
        } else if (line.op == "GPIORELEASE") {
            for (auto& [p, drive] : std::map<int, int>(driven)) pin(p, 0, 0);
        } else if (line.op == "GSOWCFG") {
            wireValue = line.keys.at("value");
        } else if (line.op == "GSOWSEND" && driven[wirePin]) {
            view.push_back("WIRE value=" + wireValue + " bits=" + std::to_string(std::stoi(line.keys.at("count")) * 32) +
                           " data=" + line.keys.at("data"));
        }
    }
    return view;
}

// A board that cannot hold a pattern's timing cuts it with a break, which
// the receiver refuses, and sends it again: the refused patterns are
// dropped; any other, cut or garbled, stays and shows.
inline std::vector<std::string> FromNodes(const std::string& trace) {
    std::vector<std::string> view;
    for (const std::string& text : Split(trace))
        if (text.rfind("WIRE broken=", 0) != 0) view.push_back(text);
    return view;
}

}  // namespace chipview
