#pragma once
// Loading Intel HEX into a program file with a cap on the blocks kept, for
// a target that cannot hold more (a .qmf file holds at most 65535).

#include <cstdint>

#include "omniburn/core/image/ProgramFile.h"

struct HexBlockLimit {
    uint64_t maxBlocks = UINT64_MAX;
    // Set by the load: how many data records the file holds, and whether
    // that is more than maxBlocks.
    uint64_t dataRecords = 0;
    bool exceeded = false;
};

// PF_LoadHex, except that past limit.maxBlocks blocks the records are only
// checked and counted: the load then fails with KV_PF_LOAD_FAILED and
// limit.exceeded set, having held no more than maxBlocks blocks in memory.
// fileDigest as for the loaders of ProgramFileLoaders.h.
int KVLoadHex(ProgramFile** file, const char* path, HexBlockLimit& limit, uint8_t* fileDigest);
