#include "omniburn/cli/BoardSelection.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr int kMostBoards = 1024;

bool Index(const std::string& text, int& value) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return value < kMostBoards;
}

}  // namespace

bool KVParseBoardSelection(const std::string& text, BoardSelection& selection, std::string& error) {
    selection = {};
    const std::string usage = "--board takes a board index, a list such as 0,2,3 or 4-7, or all";
    if (text == "all") {
        selection.all = true;
        return true;
    }
    std::istringstream in(text);
    std::string part;
    bool any = false;
    while (std::getline(in, part, ',')) {
        any = true;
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
            if (std::find(selection.boards.begin(), selection.boards.end(), board) != selection.boards.end()) {
                error = "--board names board " + std::to_string(board) + " twice";
                return false;
            }
            selection.boards.push_back(board);
        }
    }
    if (!any || text.back() == ',') {
        error = usage + ", not '" + text + "'";
        return false;
    }
    return true;
}
