#pragma once
// The 4631 in MTP mode as the bench simulates it: its address, registers,
// memory areas, the customized commands of its board, and what enters MTP
// mode. The chip's side of the protocol only.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace benchsim::mtp4631chip {

constexpr uint8_t SLAVE = 0x1A;  // answered only in MTP mode

// Registers.
constexpr uint8_t REG_ID = 0x00;           // the 20 ID bytes, read-only
constexpr uint8_t REG_ACCESS = 0x02;       // 0x01 arms, then 0x03 opens MTP access
constexpr uint8_t ACCESS_ARM = 0x01;
constexpr uint8_t ACCESS_OPEN = 0x03;
constexpr uint8_t REG_AREA = 0xF5;         // area byte, then 0x00
constexpr uint8_t AREA_NONE = 0x00;
constexpr size_t ID_BYTES = 20;  // 4 ID bytes, then the name, NUL-padded

struct SArea {
    uint8_t select;      // REG_AREA value
    size_t stateOffset;  // where the area's cells are kept
    size_t length;       // bytes
    uint32_t firstWord;  // code 6's word address of the area's first cell
};
constexpr SArea MAIN{0x82, 0, 16384, 0x0000};
constexpr SArea INFO{0x83, 16384, 1920, 0x1000};
constexpr uint8_t ERASED = 0xFF;  // factory content of every cell

// Persistent state after the cells: MTP mode and the two registers survive
// as long as the chip keeps its supply, which the bench never takes away.
constexpr size_t STATE_MODE = INFO.stateOffset + INFO.length;
constexpr size_t STATE_ACCESS = STATE_MODE + 1;
constexpr size_t STATE_AREA = STATE_ACCESS + 1;
constexpr size_t STATE_SIZE = STATE_AREA + 1;

// Customized commands.
constexpr uint32_t CMD_WRITE_START = 4;  // [offset bits | word bits 8-11, word bits 0-7]
constexpr uint32_t CMD_WRITE = 5;        // [code 4's first byte, WRITE_MARK, bytes...]
constexpr uint32_t CMD_READ = 6;         // [word high, word low, count high, count low]
constexpr uint32_t CMD_ADDRESS = 9;      // [slave]
constexpr uint8_t WRITE_MARK = 0x08;
constexpr size_t READ_ROOM = 258;        // bytes a read command can hand back
// A code-5 write holds the board until its cells are erased and programmed.
constexpr std::chrono::microseconds PROGRAM_TIME_PER_BYTE{20};

// MTP mode entry: a rising edge on the reset pin opens the entry window,
// which stays open while the pin stays high; the entry pattern counts in
// the window when the wire pin is driven and the wire runs at the entry
// timing.
constexpr int PIN_RESET = 34;
constexpr int PIN_WIRE = 32;
constexpr int ENTRY_TIMING = 4411;
constexpr uint8_t ENTRY_PATTERN[10] = {0xA5, 0x46, 0x31, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};

}  // namespace benchsim::mtp4631chip
