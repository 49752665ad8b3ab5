#pragma once
// Each plug-in's own copy of PF_Read: reads the host's loaded program file
// through the handle from GetProgramFile, without any host code. The
// plug-ins differ only in the codes they answer with.

#include <cstdint>

#include "shared/KVProgramFile.h"

struct KVProgramFileReadCodes {
    int invalidHandle;     // null, or not a program file
    int uncoveredAddress;  // an address that no block holds
    int badParameter;      // no destination for a non-empty read
};

// Fusemill and Mtpwright answer in bridge-board codes (-1, -7).
inline constexpr KVProgramFileReadCodes KV_PF_READ_BOARD_CODES{KV_BB_BAD_PARAMETER, KV_BB_ADDRESS_NACK,
                                                               KV_BB_BAD_PARAMETER};
// Livemend answers as the host does (-50, -59).
inline constexpr KVProgramFileReadCodes KV_PF_READ_HOST_CODES{KV_PF_INVALID_HANDLE, KV_PF_OUT_OF_MEM_RANGE,
                                                              KV_PF_BAD_PARAMETER};

// Copies count bytes from address on, block by block; 0 when every address
// is held by a block. At an uncovered address the bytes before it are
// already copied.
int KVProgramFileRead(ProgramFile* file, uint32_t address, uint32_t count, uint8_t* destination,
                      const KVProgramFileReadCodes& codes);
