#include "omniburn/core/board/BoardLabel.h"

#include <vector>

namespace {

// The last field of a simulated board's line (hublane/README.md).
constexpr const char* kSimulatedField = "SIMULATED";

std::string Text(const char* text) { return text ? text : ""; }

// The chip named as "chip NAME" at the start or after ", "; empty without one.
std::string ChipOf(const std::string& description) {
    for (size_t at = description.find("chip "); at != std::string::npos; at = description.find("chip ", at + 1)) {
        if (at != 0 && description.compare(at >= 2 ? at - 2 : 0, 2, ", ") != 0) continue;
        const size_t begin = at + 5;
        const size_t end = description.find_first_of(" ,(", begin);
        return description.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return "";
}

// The last part of a device path, without the bench's ".device" ending.
std::string ShortDevice(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string device = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ending = ".device";
    if (device.size() > ending.size() && device.compare(device.size() - ending.size(), ending.size(), ending) == 0)
        device.resize(device.size() - ending.size());
    return device;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t begin = 0;;) {
        const size_t end = line.find(" | ", begin);
        fields.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return fields;
        begin = end + 3;
    }
}

}  // namespace

std::string BoardLabel::MarkedText() const { return simulated ? "SIMULATED: " + Text() : Text(); }

std::string BoardLabel::Text() const {
    std::string text = chip.empty() ? name : chip + " on " + name;
    if (!device.empty()) text += (text.empty() ? "" : " ") + std::string("(") + device + ")";
    return text;
}

BoardLabel KVBoardLabel(const std::string& boardName, const std::string& devicePath, const std::string& library,
                        const std::string& description) {
    BoardLabel label{ChipOf(description), boardName, ShortDevice(devicePath),
                     boardName + " | " + devicePath + " | " + library, devicePath};
    // The board's own description says what it is (its chip), unless it only repeats the name.
    if (!description.empty() && description != boardName) label.full += " | " + description;
    return label;
}

BoardLabel KVBoardLabel(const BRIDGEDEVICEINFO& info) {
    BoardLabel label =
        KVBoardLabel(Text(info.boardName), Text(info.devicePath), Text(info.libraryName), Text(info.description));
    // As Hublane's listing line marks it.
    if (info.flag & KV_BOARD_FLAG_SIMULATED) {
        label.simulated = true;
        label.full += std::string(" | ") + kSimulatedField;
    }
    return label;
}

BoardLabel KVBoardLabelOfListing(const std::string& line) {
    std::vector<std::string> fields = Fields(line);
    // A simulated board's line ends in its mark, after the description.
    const bool simulated = fields.size() > 3 && fields.back() == kSimulatedField;
    if (simulated) fields.pop_back();
    // Device paths hold no " | "; a description may.
    std::string description;
    for (size_t i = 3; i < fields.size(); ++i) description += (i > 3 ? " | " : "") + fields[i];
    BoardLabel label =
        KVBoardLabel(fields[0], fields.size() > 1 ? fields[1] : "", fields.size() > 2 ? fields[2] : "", description);
    label.full = line;
    label.simulated = simulated;
    return label;
}
