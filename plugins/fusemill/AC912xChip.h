#pragma once
// Facts of the 912x OTP chip as the plug-in drives it: pins, slave
// addresses, registers, commands, status bits, memory geometry and the
// single-wire mode-entry pattern.

#include <cstdint>

namespace ac912x {

// Fusemill's own results beyond the KV_MP_* codes (the host names them
// "KV_MP_UNKNOWN_ERROR").
constexpr int RESULT_TRIM_MISMATCH = -100;
constexpr int RESULT_NO_PROGRAMMED_BLOCK = -101;

// Bridge-board pins and the single-wire configuration.
constexpr int PIN_SUPPLY = 33;
constexpr int PIN_MODE = 34;
constexpr int PIN_WIRE = 32;
constexpr int GSOW_TIMING = 16000;
constexpr int GSOW_MODE = 2;
constexpr unsigned I2C_KHZ = 100;
constexpr int BUS = 0;

// The chip's 10-byte programming-mode entry pattern.
constexpr uint8_t MODE_ENTRY_PATTERN[10] = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x69};

// Slaves.
constexpr uint8_t SLAVE_ID = 0x00;
constexpr uint8_t SLAVE_PROBE = 0x02;
constexpr uint8_t SLAVE_VRR0 = 0x03;
constexpr uint8_t SLAVE_OTP = 0x40;

constexpr uint8_t PROBE_BYTE = 0x00;
constexpr uint8_t WAKE_BYTE = 0x0E;
constexpr uint8_t VRR0_ERROR_BITS = 0x60;  // second status byte

// Registers of slave 0x40.
constexpr uint8_t REG_WORD_WRITE = 0x22;
constexpr uint8_t REG_ADDRESS = 0x20;
constexpr uint8_t REG_WORD_READ = 0x27;
constexpr uint8_t REG_RANGE = 0x1C;
constexpr uint8_t REG_COMMAND = 0x38;
constexpr uint8_t REG_RANGE_RESULT = 0x3C;
constexpr uint8_t REG_PAGE_DATA = 0x40;
constexpr uint8_t REG_PAGE_CRC = 0x41;
constexpr uint8_t REG_STATUS = 0x42;
constexpr uint8_t REG_TRIM = 0x46;          // trim register n at 0x46 + n
constexpr uint32_t REG_PAGE_WRITE = 0x4000; // two-byte register: 0x4000 + first page byte

// Values of the command register.
constexpr uint8_t CMD_PAGE_READ = 0x01;
constexpr uint8_t CMD_PAGE_PROGRAM = 0x02;
constexpr uint8_t CMD_RANGE_CRC = 0x80;

// Status bits.
constexpr uint8_t STATUS_READ_ERROR = 0x01;
constexpr uint8_t STATUS_PROGRAM_BUSY = 0x02;
constexpr uint8_t STATUS_WORD_BUSY = 0x04;
constexpr uint8_t STATUS_VERIFY_ERROR = 0x10;
constexpr uint8_t STATUS_NOT_READY_TO_PROGRAM = 0x24;

// Trim register values.
constexpr uint8_t TRIM0_NORMAL = 0x04;
constexpr uint8_t TRIM2_PROGRAM = 0x0C;

// Margin-read conditions: trim register 0, then the command.
struct MarginCondition {
    uint8_t trim0;
    uint8_t command;
};
constexpr MarginCondition MARGIN_CONDITIONS[3] = {{0x04, 0x40}, {0x04, 0x08}, {0x0C, 0x40}};
constexpr int MARGIN_SKIPPABLE = 1;  // the one "SkipCrc8" leaves out
constexpr int MARGIN_POLLS = 10;

// Geometry.
constexpr uint32_t WORD_BYTES = 4;
constexpr uint32_t PAGE_WORDS = 64;
constexpr uint32_t PAGE_BYTES = PAGE_WORDS * WORD_BYTES;
constexpr uint32_t BLOCK_BYTES = 8192;
constexpr uint32_t MEMORY_BYTES = 2 * BLOCK_BYTES;
constexpr uint32_t ID_BYTES = 20;

// Waits in milliseconds.
constexpr unsigned WAIT_PAGE_READ = 2;
constexpr unsigned WAIT_PAGE_LOAD = 1;
constexpr unsigned WAIT_RANGE = 10;
constexpr unsigned WAIT_POWER = 10;
constexpr unsigned WAIT_MODE_ENTRY = 10;
constexpr unsigned WAIT_WAKE = 1;

// A word as a number: its four bytes in the order the chip sends them, little-endian.
inline uint32_t WordOf(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace ac912x
