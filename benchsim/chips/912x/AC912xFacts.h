#pragma once
// The 912x's side of its bus: what it answers at which slave and register,
// its status bits, its memory geometry and the single-wire pattern that
// puts it into programming mode. Chip facts only; no behaviour.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace benchsim::ac912x {

// Supply and mode-entry pins, and the single-wire timing the chip listens at.
constexpr int SUPPLY_PIN = 33;
constexpr int MODE_PIN = 34;
constexpr int WIRE_PIN = 32;
constexpr int WIRE_TIMING = 16000;
constexpr uint8_t ENTRY_PATTERN[10] = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x69};

// Slaves, all silent outside programming mode.
constexpr uint8_t ID_SLAVE = 0x00;      // reads the 20-byte ID
constexpr uint8_t CONTROL_SLAVE = 0x02; // takes 0x00 (probe) and 0x0E (wake)
constexpr uint8_t VRR0_SLAVE = 0x03;    // reads 2 status bytes, after a wake
constexpr uint8_t OTP_SLAVE = 0x40;     // the memory's registers
constexpr uint8_t WAKE = 0x0E;
constexpr uint8_t VRR0_FAULT = 0x20;    // in the second VRR0 byte

// Registers of the OTP slave. A write selects the register with its first
// byte; a read continues at the selected register.
enum Register : uint8_t {
    RANGE = 0x1C,        // first and last word, 16-bit little-endian each
    ADDRESS = 0x20,      // word address pointer, 16-bit little-endian
    WORD_WRITE = 0x22,   // 4 bytes: program the word at the pointer
    WORD_READ = 0x27,    // latches the word at the pointer for the next read
    COMMAND = 0x38,
    RANGE_RESULT = 0x3C, // CRC-32 of the last range command, little-endian
    PAGE_DATA = 0x40,    // the page buffer; a write of 0x40, 256 bytes and their CRC-8 loads it
    PAGE_CRC = 0x41,     // CRC-8 of the page buffer
    STATUS = 0x42,
    TRIM = 0x46,         // trim registers 0x46..0x4D
};
constexpr int TRIM_COUNT = 8;

// Values of the command register.
enum Command : uint8_t {
    PAGE_READ = 0x01,     // page buffer <- 64 words from the pointer
    PAGE_PROGRAM = 0x02,  // 64 words from the pointer <- page buffer
    MARGIN_LOW = 0x08,    // range CRC, cells read at the second reference
    MARGIN_HIGH = 0x40,   // range CRC, cells read at the first reference
    RANGE_CRC = 0x80,     // range CRC, cells read normally
};

// Status bits.
enum Status : uint8_t {
    READ_ERROR = 0x01,
    PROGRAM_BUSY = 0x02,
    WRITE_BUSY = 0x04,
    VERIFY_ERROR = 0x10,  // a cell would have had to return to blank
    BUFFER_ERROR = 0x20,  // the page buffer's CRC-8 did not match
};

// How long programming keeps the busy bits set, when the bench takes real time.
constexpr std::chrono::microseconds PAGE_PROGRAM_TIME{800};
constexpr std::chrono::microseconds WORD_PROGRAM_TIME{50};

// Trim register 0 values that, with a margin command, pick the read condition.
constexpr uint8_t TRIM0_REFERENCE_A = 0x04;
constexpr uint8_t TRIM0_REFERENCE_B = 0x0C;

// Geometry: 4,096 words of 4 bytes in two blocks, blank cells 0xFF.
constexpr size_t WORD_BYTES = 4;
constexpr size_t PAGE_WORDS = 64;
constexpr size_t PAGE_BYTES = PAGE_WORDS * WORD_BYTES;
constexpr size_t WORDS = 4096;
constexpr size_t MEMORY_BYTES = WORDS * WORD_BYTES;
constexpr size_t ID_BYTES = 20;
constexpr uint8_t BLANK = 0xFF;

}  // namespace benchsim::ac912x
