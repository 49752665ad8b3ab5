#pragma once
// I2cdev.ini: where it is (shared/common/SettingsLookup.h: the file I2CDEV_CONFIG
// names, else beside the library or, installed, in the settings folders)
// and what it says about each board: which I2C adapter
// it is (a device node, or an adapter name matched against sysfs), the GPIO
// lines behind the plug-ins' pin numbers, the pin that carries single-wire
// patterns and the bus frequency. Read anew at every call, so a change
// counts from the next listing or connect. Without a file there are no boards.

#include <map>
#include <string>

#include "boardframe/MainSettings.h"

namespace i2cdev {

// One GPIO line: the character device and the line's offset on it.
struct SLineRef {
    std::string chip;     // "/dev/gpiochip0"
    unsigned offset = 0;
    std::string text;     // as written in the settings, for messages
};

// [Main]: the frame's keys (BoardCount, default 0; Log).
struct SSettings : SKVMainSettings {};

struct SBoardSettings {
    int index = 0;
    std::string section;             // "BoardK"
    std::string bus;                 // Bus=, a node /dev/i2c-N; empty when Adapter= names it
    std::string adapter;             // Adapter=, the adapter's sysfs name
    unsigned frequencyKHz = 0;       // Frequency=; 0: only what the kernel tells
    std::map<int, SLineRef> pins;    // PinN=
    int wirePin = -1;                // SingleWire=; -1: no single-wire module
    std::string problem;             // what is wrong with the section, else empty
};

enum : int { MAX_BOARDS = 64, PIN_LIMIT = 64 };

// The folder of libI2cdev.so.
std::string LibraryHome();
SSettings ReadSettings(const std::string& home);
// The settings of board `index` (0 <= index < boardCount).
SBoardSettings ReadBoardSettings(const SSettings& settings, int index);

// "/dev/i2c-N" with N decimal; anything else is not an i2c-dev node.
bool ParseBusNode(const std::string& text, int& number);
// "gpiochipN:L" or "/dev/gpiochipN:L", N decimal, L decimal or "0x" hexadecimal.
bool ParseLine(const std::string& text, SLineRef& line);

}  // namespace i2cdev
