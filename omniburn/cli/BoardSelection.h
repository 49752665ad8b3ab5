#pragma once
// The boards --board names: one index, a list and ranges ("0,2,3", "4-7"),
// or "all" (every board the board libraries offer). More than one board, or
// "all", makes a gang.

#include <string>
#include <vector>

struct BoardSelection {
    std::vector<int> boards;  // in the order given; empty for "all" until resolved
    bool all = false;
    bool Gang() const { return all || boards.size() > 1; }
};

// False, with the reason, for text that is none of these or names a board twice.
bool KVParseBoardSelection(const std::string& text, BoardSelection& selection, std::string& error);
