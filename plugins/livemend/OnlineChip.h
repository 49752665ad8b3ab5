#pragma once
// What Livemend knows of a 4631 chip and of the board that carries its
// firmware: the supply pin, the register and value that move the chip into
// online-update mode, its ID read, the firmware region with its checksum
// fields, the customized commands and the switch's timing.

#include <cstddef>
#include <cstdint>

namespace livemend {

constexpr int I2C_BUS = 0;
constexpr int SUPPLY_PIN = 33;

// Written at the ordinary address: the chip answers at its update address from then on.
constexpr uint8_t SWITCH_REGISTER = 0xF7;
constexpr uint8_t UPDATE_MODE_VALUE[4] = {0x4C, 0x49, 0x56, 0x45};

// Read at the update address.
constexpr uint8_t ID_REGISTER = 0x00;

constexpr uint32_t FIRMWARE_SIZE = 16384;
constexpr uint32_t CHECKSUM_ADDRESS = 0x3FF8;  // 32-bit word, little-endian
constexpr uint32_t CRC8_ADDRESS = 0x3FFC;
// The chip addresses its firmware in 4-byte words.
constexpr uint32_t WORD_BYTES = 4;

// Customized commands of the board.
enum : uint32_t {
    CMD_SET_ADDRESS = 4,     // word address, high byte first
    CMD_WRITE = 5,           // 0x00, 0x08, then the bytes
    CMD_READ = 6,            // word address and count, high bytes first
    CMD_END_PASS = 7,        // 0x00
    CMD_ONLINE_ADDRESS = 9,  // the update address, once after a switch
};
constexpr size_t MAX_COMMAND_BYTES = 256;
constexpr uint8_t WRITE_PREFIX[2] = {0x00, 0x08};

// The switch: supply off for this long, then the ordinary address is
// looked for during the scan window, one scan every scan interval.
constexpr unsigned POWER_OFF_MS = 1000;
constexpr unsigned SCAN_WINDOW_MS = 5000;
constexpr unsigned SCAN_INTERVAL_MS = 10;

}  // namespace livemend
