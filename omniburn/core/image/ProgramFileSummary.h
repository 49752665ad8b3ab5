#pragma once
// What a ROM file holds, for a description of it (`omniburn-cli info`): read
// as Load reads it, with the same checks, result codes and reasons, and the
// SHA-256 of the bytes read, but without the bytes of an Intel HEX file's
// records, so that a HEX file of any size is described in little memory.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/core/image/BlockIndex.h"

struct KVProgramFileSummary {
    uint8_t idInfo[512] = {};             // the file ID, then the ID mask (as PF_GetIdInfo gives them)
    std::vector<KVBlockSpan> blocks;       // in file order
    std::vector<std::array<char, 32>> names;  // one per block, or none when no block has a name
    std::string sha256;                   // 64 lower-case hexadecimal digits

    std::string Name(size_t block) const;
};

// 0 or the code Load gives (KVProgramFileProblem says why): the format
// chosen by the extension as KVLoadProgramFile chooses it, and
// KV_PF_LOAD_FAILED, with the reason, when the file changed while it was read.
int KVSummarizeProgramFile(const std::string& path, KVProgramFileSummary& summary);
