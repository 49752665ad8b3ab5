#pragma once
// The program file: the ROM image the tool writes into a chip, as a list of
// address blocks with the chip ID it is meant for. Loaded from .qmf, raw
// .bin or Intel HEX, saved as .qmf. C-style: every function returns a
// KV_PF_* code and hands new objects back through out-parameters that are
// null on failure; PF_Close frees everything.

#include <cstdint>

#include "shared/KVMemProgram.h"

// Loaders: -51 when memory runs out or a path cannot be read or names no
// regular file (a missing or unreadable .qmf reads as nothing and gives
// -57). KVProgramFileProblem (ProgramFileProblem.h) says why a load failed.
// The .qmf load checks magic (-57), format (-58), each block as PF_AddBlock
// does (-57 for one past 0xFFFFFFFF), then the digest (-57). A null
// out-parameter gives -61.
int PF_LoadQmf(ProgramFile** file, const char* path);
// The whole file as one block without a name at address 0.
int PF_LoadBin(ProgramFile** file, const char* path);
// One block per data record; lines end at LF, CR or CR LF. -57 for a line
// without ':', with a bad checksum or longer than the 521 characters of a
// 255-byte record, for a record whose bytes run past 0xFFFFFFFF, and for a
// file that ends without its end record; -58
// for a record type other than 00, 01 and 04; -51 for a field that starts
// past the end of its line.
int PF_LoadHex(ProgramFile** file, const char* path);
// Replaces the file at path only once every byte and the digest are
// written; -52 on any failure (the previous file stays), and for more
// blocks than the format's 65535.
int PF_SaveQmf(ProgramFile* file, const char* path);
int PF_Close(ProgramFile* file);

// Copies the name and the bytes. -53 for a name longer than 30 characters,
// -61 for a block whose last byte lies past 0xFFFFFFFF; otherwise the
// earliest block that clashes decides: -54 for the same non-empty name, -55
// for a shared address.
int PF_AddBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, const uint8_t* bytes);

// Copies the file ID (256 bytes) and then the ID mask (256 bytes) into idInfo.
int PF_GetIdInfo(ProgramFile* file, uint8_t idInfo[512]);
int PF_GetBlockCount(ProgramFile* file);
const __SKVProgramBlock* PF_GetBlock(ProgramFile* file, int index);

// Copy between the caller and the blocks that hold [address, address + count);
// -59 at the first address no block holds, with the pieces before it done.
// A write sets the modified mark only when it changes a byte.
int PF_Read(ProgramFile* file, uint32_t address, uint32_t count, uint8_t* destination);
int PF_Write(ProgramFile* file, uint32_t address, uint32_t count, const uint8_t* source);

bool PF_IsModified(ProgramFile* file);
void PF_ClearModified(ProgramFile* file);

// The KV_PF_* name of a code ("KV_PF_UNKNOWN_ERROR" for codes without one).
const char* PF_ResultName(int code);
