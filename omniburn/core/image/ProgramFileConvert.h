#pragma once
// Converting a ROM file into another format, chosen by the target's
// extension: .qmf, .bin (the image flattened from address 0) or .hex.
// HEX to .bin streams record by record when the records come in address
// order, and HEX to HEX always (only the records' addresses are kept, for
// the load's checks), so that the image is never held in memory; HEX to
// .qmf is refused as soon as the file brings more blocks than a .qmf file
// can hold.

#include <cstdint>
#include <string>
#include <vector>

struct ConvertOptions {
    uint8_t fill = 0xFF;       // .bin: the bytes no block holds
    unsigned recordSize = 16;  // .hex: data bytes per record, 1 to 255
};

struct ConvertOutcome {
    int result = 0;  // 0 or a KV_PF_* code; KVProgramFileProblem says why
    bool loaded = false;  // false when the source did not load (`result` is the load's)
    // What the target keeps differently from the source, one sentence each.
    std::vector<std::string> notes;
};

ConvertOutcome KVConvertProgramFile(const std::string& source, const std::string& target, const ConvertOptions& options);
