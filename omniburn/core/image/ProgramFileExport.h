#pragma once
// Saving a program file in the plain formats peer tools read. Like
// PF_SaveQmf, each replaces the target only once everything is written and
// gives KV_PF_SAVE_FAILED otherwise (the previous file stays), with
// KVProgramFileProblem naming why. Neither format holds the chip ID and
// mask, block names or trailing data.

#include <cstdint>

#include "omniburn/core/image/ProgramFile.h"

// A raw image: the bytes from address 0 to the end of the highest block,
// the addresses no block holds set to `fill`; as PF_LoadBin reads it back.
int KVSaveBin(ProgramFile* file, const char* path, uint8_t fill);

// Intel HEX: every block in block order as data records of at most
// recordSize bytes (1 to 255), type 04 records for addresses past 64 KiB,
// the end record. A block that fits in one record (and in one 64 KiB page)
// reads back as the same block.
int KVSaveHex(ProgramFile* file, const char* path, unsigned recordSize);
