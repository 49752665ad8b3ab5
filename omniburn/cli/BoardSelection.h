#pragma once
// The boards --board names: one index, a list and ranges ("0,2,3", "4-7"),
// a board's device path exactly as `boards` prints it ("emulator-5554",
// "192.168.1.7:5555", "/dev/i2c-7"), any mix of those, or "all" (every
// board the board libraries offer). More than one board, or "all", makes a
// gang. A part made of digits and '-' alone is an index or a range; any
// other is a device path, which KVResolveBoardNames turns into its index.

#include <string>
#include <vector>

struct BoardSelection {
    // In the order given: an index, or (index -1) a device path to resolve.
    struct Part {
        int index = -1;
        std::string path;
    };
    std::vector<Part> parts;
    std::vector<int> boards;  // the indices, in order; complete once every path is resolved; empty for "all"
    bool all = false;
    bool Gang() const { return all || parts.size() > 1; }
    bool NamesPaths() const;
};

// False, with the reason, for text that is none of these or names a board twice.
bool KVParseBoardSelection(const std::string& text, BoardSelection& selection, std::string& error);

// Turns the device paths into board indices, by the device paths of the
// boards offered now, in index order. False, with a reason that lists the
// boards, for a path no board has or several have, or a board named twice.
bool KVResolveBoardNames(BoardSelection& selection, const std::vector<std::string>& devicePaths, std::string& error);
