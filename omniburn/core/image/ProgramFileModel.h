#pragma once
// The host's side of the program file object: creating and freeing it, the
// storage of block bytes and the two steps of adding a block (the clash
// rule, then the record). PF_AddBlock and the three loaders build on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "omniburn/core/image/BlockIndex.h"
#include "omniburn/core/image/ByteArena.h"
#include "omniburn/core/image/InputFile.h"
#include "shared/KVProgramFile.h"

struct KVProgramFileHost {
    std::vector<__SKVProgramBlock> blocks;  // ProgramFile::blocks points into it
    ByteArena bytes;                        // every block's bytes and the trailing data
    BlockIndex index{blocks};
};

namespace programfile {

// An empty file: zero header but for the magic and the format, no blocks,
// no trailing data. Throws std::bad_alloc.
ProgramFile* Create();
void Destroy(ProgramFile* file);

struct Destroyer {
    void operator()(ProgramFile* file) const { Destroy(file); }
};
using Owned = std::unique_ptr<ProgramFile, Destroyer>;

// Bytes that belong to the file and are freed with it. Throws std::bad_alloc.
uint8_t* Allocate(ProgramFile* file, size_t n);

// 0, or why the block may not be added: -53 (name), -61 for one whose last
// byte lies past 0xFFFFFFFF, -54, -55 (see BlockIndex).
int CheckNewBlock(const ProgramFile* file, const char* name, uint32_t start, uint32_t length);
// Appends a block that passed CheckNewBlock; `bytes` come from Allocate.
// Throws std::bad_alloc and then leaves the file as it was.
void AppendBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, uint8_t* bytes);
// Room for n blocks in all, when memory allows; only a hint.
void ReserveBlocks(ProgramFile* file, size_t n);
size_t BlockCapacity(const ProgramFile* file);
// Both steps, for loaders whose bytes are already in the file: 0 or the code.
int AddOwnedBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, uint8_t* bytes);

// Opens a file to load, or names why it cannot (KVProgramFileProblem).
bool OpenInput(InputFile& in, const char* path);

// What every loader shares: the out-parameter (-61 when null, null unless
// the result is 0), a fresh file, the open (`unopenable` when the path
// cannot be opened) and -51 when memory runs out. `load` reads the file.
// Clears KVProgramFileProblem first and names why the path could not be
// opened. With a fileDigest, the SHA-256 of the whole file goes there.
int Load(ProgramFile** out, const char* path, int unopenable, const std::function<int(InputFile& in, ProgramFile* file)>& load,
         uint8_t* fileDigest = nullptr);

// The block that holds address, or null.
const __SKVProgramBlock* Holding(const ProgramFile* file, uint32_t address);

}  // namespace programfile
