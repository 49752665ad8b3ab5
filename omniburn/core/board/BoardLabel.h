#pragma once
// A bridge board as the operator tells boards apart: the chip it carries
// first (when its library names one), then the board's short name and the
// last part of its device path ("912x on Simulated Bench (Board0)",
// "Virtual ADB Tunnel (emulator-5554)"). The full description stays for a
// tooltip.

#include <string>

#include "shared/KVBridgeBoard.h"

struct BoardLabel {
    std::string chip;    // "912x"; empty when the description names none
    std::string name;    // the board name, "Simulated Bench"
    std::string device;  // "Board0" for /bench/Board0.device, a serial as it stands
    std::string full;    // the board listing's line: "board name | device path | library | description[ | SIMULATED]"
    std::string path;    // the device path, whole: what --board names the board by
    bool simulated = false;  // a simulation (KV_BOARD_FLAG_SIMULATED): nothing it programs is real

    std::string Text() const;
    // Text() after "SIMULATED: " for a simulated board, where the mark must
    // travel with the name (a menu entry).
    std::string MarkedText() const;
};

// From the parts of a board's record. A description that names the chip
// does so as "chip NAME" after its start or a comma ("Korvane Simulated
// Bench, chip 912x (AC/DC controller OTP, 16 KiB)").
BoardLabel KVBoardLabel(const std::string& boardName, const std::string& devicePath, const std::string& library,
                        const std::string& description);
BoardLabel KVBoardLabel(const BRIDGEDEVICEINFO& info);
// From a line of Hublane's board listing, "board name | device path | library | description".
BoardLabel KVBoardLabelOfListing(const std::string& line);
