/*
 * Works out which boards a command line means, in two steps. KVParseBoardSelection splits the text
 * at commas into parts, each an index or a device path still to be looked up. KVResolveBoardNames
 * then needs the current list of device paths; it fills in the missing indices and rebuilds the
 * board list from the parts. Both add boards through AddIndex, so a board named twice is refused
 * in either step.
 */
#include "omniburn/cli/BoardSelection.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr int kMostBoards = 1024;

bool Index(const std::string& text, int& value) {
    // Four digits at most keep stoi from throwing; the limit then refuses 1024 and above.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return value < kMostBoards;
}

// The part is meant as a number or a range: digits and '-' only.
bool Numeric(const std::string& part) { return part.find_first_not_of("0123456789-") == std::string::npos; }

bool AddIndex(BoardSelection& selection, int board, std::string& error) {
    if (std::find(selection.boards.begin(), selection.boards.end(), board) != selection.boards.end()) {
        error = "--board names board " + std::to_string(board) + " twice";
        return false;
    }
    selection.boards.push_back(board);
    return true;
}

// "0 /dev/i2c-1, 1 emulator-5554", or that none are offered.
std::string Offered(const std::vector<std::string>& paths) {
    if (paths.empty()) return "the board libraries offer no board";
    std::string list = "the boards: ";
    for (size_t i = 0; i < paths.size(); ++i)
        list += (i ? ", " : "") + std::to_string(i) + (paths[i].empty() ? std::string(" (no device path)") : " " + paths[i]);
    return list;
}

}  // namespace

// An index below 0 marks a part whose path is not resolved yet.
bool BoardSelection::NamesPaths() const {
    return std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.index < 0; });
}

bool KVParseBoardSelection(const std::string& text, BoardSelection& selection, std::string& error) {
    selection = {};
    const std::string usage = "--board takes a board index, a list such as 0,2,3 or 4-7, a board's device path as "
                              "'omniburn-cli boards' prints it, or all";
    if (text == "all") {
        selection.all = true;
        return true;
    }
    std::istringstream in(text);
    std::string part;
    bool any = false;
    // An empty part, as in "0,,2", counts as numeric and is then refused by Index.
    while (std::getline(in, part, ',')) {
        any = true;
        if (!Numeric(part)) {
            selection.parts.push_back({-1, part});
            continue;
        }
        int first = 0, last = 0;
        const size_t dash = part.find('-');
        if (dash == std::string::npos) {
            if (!Index(part, first)) {
                error = usage + ", not '" + text + "'";
                return false;
            }
            last = first;
        } else if (!Index(part.substr(0, dash), first) || !Index(part.substr(dash + 1), last) || last < first) {
            error = usage + ", not '" + text + "'";
            return false;
        }
        for (int board = first; board <= last; ++board) {
            if (!AddIndex(selection, board, error)) return false;
            // Each board of a range becomes its own part, so "4-7" makes four and counts as a
            // gang.
            selection.parts.push_back({board, {}});
        }
    }
    // getline yields no last empty part for "0,", so the trailing comma is checked here. Empty
    // text leaves `any` false, which also keeps back() off an empty string.
    if (!any || text.back() == ',') {
        error = usage + ", not '" + text + "'";
        return false;
    }
    return true;
}

bool KVResolveBoardNames(BoardSelection& selection, const std::vector<std::string>& devicePaths, std::string& error) {
    // Starting afresh keeps the order given: "/dev/i2c-1,0" was parsed to just 0, and becomes 1, 0
    // if board 1 has that path.
    selection.boards.clear();
    for (BoardSelection::Part& part : selection.parts) {
        if (part.index < 0) {
            std::vector<int> found;
            for (size_t i = 0; i < devicePaths.size(); ++i)
                if (devicePaths[i] == part.path) found.push_back(static_cast<int>(i));
            if (found.empty()) {
                error = "--board: no board has the device path '" + part.path + "' (" + Offered(devicePaths) + ")";
                return false;
            }
            if (found.size() > 1) {
                std::string boards;
                for (size_t i = 0; i < found.size(); ++i)
                    boards += (i ? (i + 1 == found.size() ? " and " : ", ") : "") + std::to_string(found[i]);
                error = "--board: '" + part.path + "' is the device path of boards " + boards + "; give the number";
                return false;
            }
            // Once set, the part no longer counts as a path in NamesPaths.
            part.index = found.front();
        }
        if (!AddIndex(selection, part.index, error)) return false;
    }
    return true;
}
