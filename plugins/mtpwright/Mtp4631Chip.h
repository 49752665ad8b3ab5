#pragma once
// What Mtpwright knows of the 4631 chip in MTP mode, in one place: its I2C
// address and registers, its two memory areas, the board's customized
// commands that carry firmware bytes and their address encodings, the pins
// and patterns of MTP mode entry, and the timings.

#include <cstddef>
#include <cstdint>

namespace mtp4631 {

constexpr int BUS = 0;
constexpr uint8_t SLAVE = 0x1A;

// Registers (one register-address byte).
constexpr uint8_t REG_ID = 0x00;           // 20 ID bytes
constexpr uint8_t REG_MTP_ACCESS = 0x02;   // 0x01, then 0x03, opens MTP access
constexpr uint8_t MTP_ACCESS_STEPS[] = {0x01, 0x03};
constexpr uint8_t REG_AREA_SELECT = 0xF5;  // the area byte, then 0x00

// The chip's memory as one region: the Main area, then the Info area.
struct SArea {
    const char* name;
    uint32_t start;   // first byte address
    uint32_t length;  // bytes
    uint8_t select;   // first byte written to REG_AREA_SELECT
};
constexpr SArea MAIN_AREA{"Main", 0x0000, 16384, 0x82};
constexpr SArea INFO_AREA{"Info", 0x4000, 1920, 0x83};
constexpr uint32_t REGION_LENGTH = INFO_AREA.start + INFO_AREA.length;  // 18,304

// Customized commands of the board.
constexpr uint32_t CMD_SLAVE = 9;          // 1 byte: the slave address
constexpr uint32_t CMD_WRITE_ADDRESS = 4;  // 2 bytes: see WriteAddress
constexpr uint32_t CMD_WRITE_DATA = 5;     // code 4's first byte, WRITE_DATA_MARK, the bytes
constexpr uint32_t CMD_READ = 6;           // 4 bytes: word address, count, both high byte first
constexpr uint8_t WRITE_DATA_MARK = 0x08;
constexpr uint32_t CHUNK_BYTES = 64;       // firmware bytes per command

// Code 4's start address: bits 8-11 of the word address with the byte
// offset within the word in the first byte, bits 0-7 of the word address in
// the second. Bits above 11 are not carried: the area register tells the
// areas apart.
inline void WriteAddress(uint32_t address, uint8_t out[2]) {
    out[0] = static_cast<uint8_t>(((address / 1024) & 0x0F) | ((address & 3) * 16));
    out[1] = static_cast<uint8_t>((address / 4) & 0xFF);
}

// Code 6's read: the full 16-bit word address, then the byte count.
inline void ReadRequest(uint32_t address, uint32_t count, uint8_t out[4]) {
    const uint32_t word = address / 4;
    out[0] = static_cast<uint8_t>(word >> 8);
    out[1] = static_cast<uint8_t>(word);
    out[2] = static_cast<uint8_t>(count >> 8);
    out[3] = static_cast<uint8_t>(count);
}

// MTP mode entry.
constexpr int PIN_RESET = 34;          // held low, pulsed high before the entry pattern
constexpr int PIN_WIRE = 32;           // the single-wire line, driven only while a pattern goes out
constexpr int WIRE_IDLE_TIMING = 16000;
constexpr int WIRE_ENTRY_TIMING = 4411;
constexpr int WIRE_MODE = 2;
constexpr uint16_t IDLE_PATTERN_COUNT = 1;
constexpr uint8_t IDLE_PATTERN[] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint16_t ENTRY_PATTERN_COUNT = 4;
constexpr uint8_t ENTRY_PATTERN[10] = {0xA5, 0x46, 0x31, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};
constexpr unsigned RESET_LOW_MS = 100;
constexpr unsigned RESET_HIGH_MS = 1;
constexpr unsigned SETTLE_MS = 10;
// A board that cannot drive the reset pin low gets this many attempts.
constexpr int RESET_LOW_ATTEMPTS = 100;

constexpr unsigned I2C_KHZ = 100;

}  // namespace mtp4631
