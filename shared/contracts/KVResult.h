#pragma once
// Result codes shared by every library boundary: 0 is success, negative a
// failure. -1..-29 (and any positive value) are bridge-board codes, -30..-62
// program-file codes, -70..-77 plug-in codes.

#include <cstdint>

// Bridge-board codes. The first group are the codes the boards of this
// system are known to produce; the rest name the other failures a bus
// adapter meets, so that every code from -1 to -29 has a meaning.
enum : int {
    KV_BB_SUCCESS = 0,
    KV_BB_BAD_PARAMETER = -1,                    // an argument is out of range or unknown
    KV_BB_DEVICE_NOT_RUNNING = -2,               // the board (or its shell) has gone away
    KV_BB_SLAVE_DEVICE_NOT_FOUND = -3,           // no device with that slave address is known
    KV_BB_DEVICE_OPEN_FAILED = -4,               // the board could not be opened
    KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED = -5,  // the device reported an error for a write
    KV_BB_SLAVE_OPENNING_FOR_READ_FAILED = -6,   // a read returned no data
    KV_BB_ADDRESS_NACK = -7,                     // the slave address was not acknowledged
    KV_BB_DATA_NACK = -8,                        // a data byte was not acknowledged
    KV_BB_NOT_IMPLEMENTED = -9,                  // the board does not support the operation
    KV_BB_ARBITRATION_LOST = -10,                // another master won the bus
    KV_BB_BUS_BUSY = -11,                        // the bus stayed busy (SDA or SCL held low)
    KV_BB_TIMEOUT = -12,                         // the transfer did not complete in time
    KV_BB_INVALID_LENGTH = -13,                  // a data or address length the board cannot carry
    KV_BB_NO_RESPONSE = -14,                     // the device did not answer within the retry budget
    KV_BB_PIN_NOT_AVAILABLE = -15,               // a GPIO pin the board does not have
    KV_BB_MODULE_NOT_AVAILABLE = -16,            // the module exists but cannot serve now
    KV_BB_COMMAND_FAILED = -17,                  // a customized command was refused
    KV_BB_FUNCTION_UNAVAILABLE = -18,            // the operation exists but is not offered
    KV_BB_FREQUENCY_NOT_SUPPORTED = -19,         // the requested bus frequency is not supported
    KV_BB_BUS_NOT_EXIST = -20,                   // the bus number is not on the board
    KV_BB_USB_TRANSFER_FAILED = -21,             // the host link to the board failed
    KV_BB_FIRMWARE_TOO_OLD = -22,                // the board's firmware lacks the feature
    KV_BB_OUT_OF_MEMORY = -23,                   // the board library ran out of memory
    KV_BB_WRITE_FAILED = -24,                    // a write failed for another reason
    KV_BB_READ_FAILED = -25,                     // a read failed for another reason
    KV_BB_CHECKSUM_ERROR = -26,                  // a packet or PEC checksum did not match
    KV_BB_DEVICE_BUSY = -27,                     // the board is in use by another process
    KV_BB_ACCESS_DENIED = -28,                   // the device node may not be opened
    KV_BB_UNKNOWN_ERROR = -29,                   // any other board failure
};

// Program-file codes.
enum : int {
    KV_PF_SUCCESS = 0,
    KV_PF_INVALID_HANDLE = -50,
    KV_PF_LOAD_FAILED = -51,
    KV_PF_SAVE_FAILED = -52,
    KV_PF_BLOCK_NAME_TOO_LONG = -53,
    KV_PF_BLOCK_HAS_EXIST = -54,
    KV_PF_ADDR_OVERLAP = -55,
    KV_PF_BLOCK_NOT_EXIST = -56,
    KV_PF_INVALID_FILE = -57,
    KV_PF_FILE_FORMAT_NOT_SUPPORT = -58,
    KV_PF_OUT_OF_MEM_RANGE = -59,
    KV_PF_UNKNOWN_ERROR = -60,
    KV_PF_BAD_PARAMETER = -61,
    KV_PF_ID_MISMATCH = -62,
};

// Plug-in codes. Every code from -63 to -69 and below -77 is named
// "KV_MP_UNKNOWN_ERROR"; KV_MP_UNKNOWN_ERROR is the value plug-ins return.
enum : int {
    KV_MP_SUCCESS = 0,
    KV_MP_FILE_FORMAT_NOT_SUPPORT = -70,
    KV_MP_DETECT_ID_FAILED = -71,
    KV_MP_PROGRAM_FAILED = -72,
    KV_MP_RAD_FAILED = -73,
    KV_MP_VERIFY_FAILED = -74,
    KV_MP_BLANK_CHECK_FAILED = -75,
    KV_MP_ERASE_FAILED = -76,
    KV_MP_ID_MISMATCH = -77,
    KV_MP_UNKNOWN_ERROR = -78,
};

// The families of the code space, by value: every positive value and -1 to
// KV_BB_RANGE_LOW are the board's, KV_PF_RANGE_HIGH to KV_PF_RANGE_LOW the
// program file's (named or not), KV_MP_RANGE_HIGH to KV_MP_RANGE_LOW the
// plug-in's; the codes between and below them belong to no family.
enum : int {
    KV_BB_RANGE_LOW = KV_BB_UNKNOWN_ERROR,
    KV_PF_RANGE_HIGH = -30,
    KV_PF_RANGE_LOW = KV_PF_ID_MISMATCH,
    KV_MP_RANGE_HIGH = KV_MP_FILE_FORMAT_NOT_SUPPORT,
    KV_MP_RANGE_LOW = KV_MP_ID_MISMATCH,
};

// Whether a failure (a code other than 0) is the bridge board's, whose text
// comes from Hublane's Result2String.
constexpr bool KVIsBridgeBoardCode(int code) { return code > 0 || (code < 0 && code >= KV_BB_RANGE_LOW); }
constexpr bool KVIsProgramFileCode(int code) { return code <= KV_PF_RANGE_HIGH && code >= KV_PF_RANGE_LOW; }
constexpr bool KVIsPluginCode(int code) { return code <= KV_MP_RANGE_HIGH && code >= KV_MP_RANGE_LOW; }
