/*
 * Turns the ini file into settings for one board at a time, keeping no settings between calls.
 * ReadSettings yields the file and the board count; its result goes to ReadBoardSettings, which
 * reads one section and checks its adapter, frequency, pins and single-wire pin in that order. The
 * small parsers answer false for text they refuse. A bad section does not stop the reading: the
 * first fault found becomes the board's problem text, which a caller has to look at before relying
 * on the other fields.
 */
#include "i2cdev/I2cdevSettings.h"

#include <cstdlib>
#include <set>
#include <vector>

#include "shared/common/IniFile.h"
#include "shared/common/ModulePath.h"
#include "shared/common/NumberText.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

namespace i2cdev {
namespace {

constexpr int kWirePinDefault = 32;
constexpr unsigned kMaxKHz = 10000;

// Plain decimal digits, at most `max`: the numbers in names (i2c-1, gpiochip0, Pin33).
bool ParseDecimal(const std::string& text, unsigned long max, unsigned long& value) {
    // strtoul would skip leading blanks and accept a sign, so anything but digits is refused
    // first. Nine digits stay below 2^32, so the conversion cannot overflow even where unsigned
    // long has 32 bits.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= max;
}

// A value: "0x" hexadecimal or decimal, at most `max`.
bool ParseValue(const std::string& text, unsigned long max, unsigned long& value) {
    uint64_t number = 0;
    if (!KVParseNumber(text, max, number)) return false;
    value = static_cast<unsigned long>(number);
    return true;
}

// Folds only A to Z, so the result does not depend on the locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// The function hands over its own address, which lies in this library, so the folder is not that
// of the program that loaded it.
std::string LibraryHome() { return KVModuleDirectoryOf(reinterpret_cast<const void*>(&LibraryHome)); }

// The prefix is tested first, so substr cannot start past the end. `number` is set only on
// success: /dev/i2c-7 gives 7, while i2c-7 and /dev/i2c- are refused.
bool ParseBusNode(const std::string& text, int& number) {
    static const std::string prefix = "/dev/i2c-";
    unsigned long value = 0;
    if (text.compare(0, prefix.size(), prefix) != 0 || !ParseDecimal(text.substr(prefix.size()), 0xFFFFF, value))
        return false;
    number = static_cast<int>(value);
    return true;
}

// Both spellings end as one chip path: /dev/gpiochip0:0x11 and gpiochip0:17 both give
// /dev/gpiochip0 and offset 17, which lets ReadBoardSettings notice a line used twice. `line` is
// filled only after every part has parsed.
bool ParseLine(const std::string& text, SLineRef& line) {
    std::string chip = text;
    if (chip.compare(0, 5, "/dev/") == 0) chip = chip.substr(5);
    const size_t colon = chip.find(':');
    unsigned long number = 0, offset = 0;
    if (chip.compare(0, 8, "gpiochip") != 0 || colon == std::string::npos ||
        !ParseDecimal(chip.substr(8, colon - 8), 0xFFFF, number) || !ParseValue(chip.substr(colon + 1), 0xFFFF, offset))
        return false;
    line.chip = "/dev/gpiochip" + std::to_string(number);
    line.offset = static_cast<unsigned>(offset);
    line.text = text;
    return true;
}

SSettings ReadSettings(const std::string& home) {
    SSettings settings;
    static_cast<SKVMainSettings&>(settings) = KVReadMainSettings({"I2cdev.ini", "I2CDEV_CONFIG", 0, MAX_BOARDS}, home);
    // A count it cannot take offers no board, rather than boards nobody described.
    if (!settings.problem.empty()) {
        settings.problem += "; I2cdev offers no board until it is corrected";
        settings.boardCount = 0;
    }
    return settings;
}

SBoardSettings ReadBoardSettings(const SSettings& settings, int index) {
    SBoardSettings board;
    board.index = index;
    board.section = "Board" + std::to_string(index);
    CPrivateProfile profile;
    profile.SetFileName(KVToWide(settings.file).c_str(), 0);
    const std::wstring section = KVToWide(board.section);
    const auto value = [&](const char* key) {
        return KVToNarrow(profile.GetString(section.c_str(), KVToWide(key).c_str(), L""));
    };
    const auto fail = [&](const std::string& problem) {
        // Later problems are dropped, so the order of the checks below decides which one is
        // reported.
        if (board.problem.empty()) board.problem = "[" + board.section + "] " + problem;
    };

    // The key names in file order, a key given twice twice.
    const kvini::CSnapshot ini(KVToWide(settings.file).c_str());
    const std::vector<std::string>* names = ini.KeyNames(board.section);
    const std::vector<std::string> keys = names ? *names : std::vector<std::string>();
    if (!names) fail("is missing: BoardCount=" + std::to_string(settings.boardCount) + " counts it");
    // Only the first of two keys of a name would count, silently: the section says two things.
    std::set<std::string> seen;
    // Names are compared in lower case, so Bus= and BUS= count as the same key given twice.
    for (const std::string& key : keys)
        if (!seen.insert(Lower(key)).second) fail("gives " + key + "= twice: give each key once");

    board.bus = value("Bus");
    board.adapter = value("Adapter");
    int number = 0;
    if (!board.bus.empty() && !board.adapter.empty())
        fail("names its adapter twice: give Bus= or Adapter=, not both");
    else if (board.bus.empty() && board.adapter.empty())
        fail("names no I2C adapter: give Bus=/dev/i2c-N or Adapter=<name in /sys/class/i2c-adapter>");
    else if (!board.bus.empty() && !ParseBusNode(board.bus, number))
        fail("Bus=" + board.bus + " is not an I2C device node (/dev/i2c-N)");

    // An absent or empty key leaves 0, which means not set; that is why a written 0 is refused.
    if (const std::string text = value("Frequency"); !text.empty()) {
        unsigned long kHz = 0;
        if (!ParseValue(text, kMaxKHz, kHz) || kHz == 0)
            fail("Frequency=" + text + " is not a bus frequency in kHz (1 to " + std::to_string(kMaxKHz) + ")");
        else
            board.frequencyKHz = static_cast<unsigned>(kHz);
    }

    std::set<std::pair<std::string, unsigned>> lines;
    for (const std::string& key : keys) {
        // The match guarantees three characters, so substr(3) below is valid: Pin33 gives 33, and
        // PinX is reported as no pin.
        if (Lower(key).compare(0, 3, "pin") != 0) continue;
        unsigned long pin = 0;
        SLineRef line;
        const std::string text = value(key.c_str());
        if (!ParseDecimal(key.substr(3), PIN_LIMIT - 1, pin))
            fail(key + "= is not a pin: pins are Pin0 to Pin" + std::to_string(PIN_LIMIT - 1));
        else if (!ParseLine(text, line))
            fail(key + "=" + text + " is not a GPIO line (gpiochipN:LINE)");
        else if (!lines.insert({line.chip, line.offset}).second)
            fail(key + "=" + text + ": that line already serves another pin");
        else
            board.pins.emplace(static_cast<int>(pin), line);
    }

    // Must follow the pin loop, since it looks the pin up in the finished map. With no value, pin
    // 32 is taken if the board has it, else -1; "none" keeps the initial -1; a number, 0x20 as
    // well as 32, must be a pin the loop accepted.
    const std::string wire = value("SingleWire");
    if (wire.empty()) {
        board.wirePin = board.pins.count(kWirePinDefault) ? kWirePinDefault : -1;
    } else if (Lower(wire) != "none") {
        unsigned long pin = 0;
        if (!ParseValue(wire, PIN_LIMIT - 1, pin) || !board.pins.count(static_cast<int>(pin)))
            fail("SingleWire=" + wire + " is not one of the board's pins (or none)");
        else
            board.wirePin = static_cast<int>(pin);
    }
    return board;
}

}  // namespace i2cdev
