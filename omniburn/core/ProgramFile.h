#pragma once
// The program file: the ROM image the tool writes into a chip, as a list of
// address blocks with the chip ID it is meant for. Loaded from .qmf, raw
// .bin or Intel HEX, saved as .qmf. C-style: every function returns a
// KV_PF_* code and hands new objects back through out-parameters that are
// null on failure; PF_Close frees everything.

#include <cstdint>

#include "shared/KVMemProgram.h"

int PF_LoadQmf(ProgramFile** file, const char* path);
int PF_LoadBin(ProgramFile** file, const char* path);
int PF_LoadHex(ProgramFile** file, const char* path);
int PF_SaveQmf(ProgramFile* file, const char* path);
int PF_Close(ProgramFile* file);

// Copies the name and the bytes.
int PF_AddBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, const uint8_t* bytes);

// Copies the file ID (256 bytes) and then the ID mask (256 bytes) into idInfo.
int PF_GetIdInfo(ProgramFile* file, uint8_t idInfo[512]);
int PF_GetBlockCount(ProgramFile* file);
const __SKVProgramBlock* PF_GetBlock(ProgramFile* file, int index);

int PF_Read(ProgramFile* file, uint32_t address, uint32_t count, uint8_t* destination);
int PF_Write(ProgramFile* file, uint32_t address, uint32_t count, const uint8_t* source);

bool PF_IsModified(ProgramFile* file);
void PF_ClearModified(ProgramFile* file);

// The KV_PF_* name of a code ("KV_PF_UNKNOWN_ERROR" for codes without one).
const char* PF_ResultName(int code);
