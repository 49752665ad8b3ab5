#pragma once
// Intel HEX as this tool reads it, record by record: lines end at LF, CR or
// CR LF; a line holds at most the 521 characters of a record of 255 bytes;
// every pair after the colon counts in the checksum; type 00 is data, 04
// sets the upper 16 address bits, 01 ends the file and must come, any other
// type is refused, and so is a record whose bytes run past 0xFFFFFFFF.
// Fields convert as strtol(field, nullptr, 16) does in the C locale, so
// malformed fields read as what strtol would make of them.

#include <cstddef>
#include <cstdint>

#include "omniburn/core/image/InputFile.h"

class HexRecordSink {
public:
    virtual ~HexRecordSink() = default;
    // One data record at its full address: 0 to read on, a negative code
    // that fails the read, or a positive value that stops it without a problem.
    virtual int Data(uint32_t start, const uint8_t* bytes, size_t count) = 0;
    // After each chunk of the file: `done` of the file's `total` bytes are read.
    virtual void Progress(uint64_t done, uint64_t total) {
        (void)done;
        (void)total;
    }
};

// The longest line: the colon and the pairs of count, address, type, 255
// data bytes and checksum.
constexpr size_t KV_HEX_MAX_LINE = 1 + 2 * (4 + 255 + 1);

// 0 after the end record; otherwise the code that stopped the read (with
// KVProgramFileProblem naming the line when the code is negative): -57 for
// a line without ':', a bad checksum, a line too long, a record past
// 0xFFFFFFFF or a file without its end record, -58 for a record type other
// than 00, 01 and 04, -51 for a field that starts past the end of its line
// or a read error.
int KVReadIntelHex(InputFile& in, HexRecordSink& sink);
