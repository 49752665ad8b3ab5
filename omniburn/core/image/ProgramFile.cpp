// The program file object's functions; the loaders and the save live with
// their formats.
#include "omniburn/core/image/ProgramFile.h"

#include <cstring>
#include <new>

#include "omniburn/core/image/ProgramFileModel.h"
#include "omniburn/core/image/QmfLayout.h"

int PF_Close(ProgramFile* file) {
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    // Frees the blocks and their bytes too, so pointers from PF_GetBlock die with the file.
    programfile::Destroy(file);
    return KV_PF_SUCCESS;
}

int PF_AddBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, const uint8_t* bytes) {
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    // A null pointer is accepted for an empty block, which has nothing to copy.
    if (!bytes && length > 0) return KV_PF_BAD_PARAMETER;
    // All checks run before anything is allocated, so a refused block leaves the file as it was.
    const int result = programfile::CheckNewBlock(file, name, start, length);
    if (result != 0) return result;
    try {
        uint8_t* copy = programfile::Allocate(file, length);
        if (length > 0) std::memcpy(copy, bytes, length);
        programfile::AppendBlock(file, name, start, length, copy);
    } catch (const std::bad_alloc&) {
        return KV_PF_LOAD_FAILED;
    }
    return KV_PF_SUCCESS;
}

int PF_GetIdInfo(ProgramFile* file, uint8_t idInfo[512]) {
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    if (!idInfo) return KV_PF_BAD_PARAMETER;
    std::memcpy(idInfo, file->header + qmf::kIdOffset, qmf::kIdSize);
    std::memcpy(idInfo + qmf::kIdSize, file->header + qmf::kMaskOffset, qmf::kMaskSize);
    return KV_PF_SUCCESS;
}

int PF_GetBlockCount(ProgramFile* file) {
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    // AppendBlock refuses to grow past INT_MAX blocks, so the cast loses nothing.
    return int(file->blockCount);
}

const __SKVProgramBlock* PF_GetBlock(ProgramFile* file, int index) {
    if (!KVIsProgramFile(file) || index < 0 || size_t(index) >= file->blockCount) return nullptr;
    return &file->blocks[index];
}

int PF_Read(ProgramFile* file, uint32_t address, uint32_t count, uint8_t* destination) {
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    // Zero bytes succeed before the pointer and the address are looked at, so neither has to be
    // valid.
    if (count == 0) return KV_PF_SUCCESS;
    if (!destination) return KV_PF_BAD_PARAMETER;
    // The walk looks up the block for each piece, and `done` places that piece in the caller's
    // buffer. With blocks at 0x100 and 0x110 of 16 bytes each, reading 32 bytes from 0x100 copies
    // one piece at done = 0 and one at done = 16.
    const bool covered = KVWalkProgramFile(
        address, count, [file](uint32_t at) { return programfile::Holding(file, at); },
        [destination](const __SKVProgramBlock& block, size_t offset, size_t done, size_t n) {
            std::memcpy(destination + done, block.data + offset, n);
        });
    return covered ? KV_PF_SUCCESS : KV_PF_OUT_OF_MEM_RANGE;
}

int PF_Write(ProgramFile* file, uint32_t address, uint32_t count, const uint8_t* source) {
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    if (count == 0) return KV_PF_SUCCESS;
    if (!source) return KV_PF_BAD_PARAMETER;
    // Pieces are written as the walk reaches them and are not rolled back: a write that runs into
    // a gap returns the range error with the earlier pieces changed and the file marked modified.
    const bool covered = KVWalkProgramFile(
        address, count, [file](uint32_t at) { return programfile::Holding(file, at); },
        [file, source](const __SKVProgramBlock& block, size_t offset, size_t done, size_t n) {
            // Unchanged bytes leave the modified mark as it was.
            if (std::memcmp(block.data + offset, source + done, n) == 0) return;
            // The whole piece is copied even if one byte differs; the comparison decides about the
            // mark, not about which bytes to write.
            std::memcpy(block.data + offset, source + done, n);
            file->modified = 1;
        });
    return covered ? KV_PF_SUCCESS : KV_PF_OUT_OF_MEM_RANGE;
}

// An invalid handle reads as unmodified, since a bool has no room for an error code.
bool PF_IsModified(ProgramFile* file) { return KVIsProgramFile(file) && file->modified != 0; }

void PF_ClearModified(ProgramFile* file) {
    if (KVIsProgramFile(file)) file->modified = 0;
}
