#pragma once
// The program file object as every library sees it. The host builds and owns
// it; plug-ins, built apart, get its address as an opaque handle and read it
// with their own copy of PF_Read. The fields below, in this order, are
// therefore binding. Whatever else the host keeps (its block index) sits
// behind `host`, so nobody outside the host depends on the host's types.

#include <cstddef>
#include <cstdint>

#include "shared/KVMemProgram.h"

enum : size_t {
    KV_PF_HEADER_SIZE = 528,    // the .qmf header, kept in the object as laid out in the file
    KV_PF_NAME_FIELD_SIZE = 32,
    KV_PF_MAX_NAME_LENGTH = 30,
    KV_PF_TRAILING_LENGTH_OFFSET = 524,  // little-endian uint32 in the header
};

// Addresses have 32 bits: no block holds a byte past 0xFFFFFFFF.
constexpr uint64_t KV_PF_ADDRESS_SPACE = uint64_t(1) << 32;

struct KVProgramFileHost;  // the host's own bookkeeping, opaque everywhere else

struct ProgramFile {
    // Holds the object's own address while it is alive: a handle is valid
    // exactly when it is not null and this field points to it.
    ProgramFile* self;
    uint8_t header[KV_PF_HEADER_SIZE];
    // blockCount records, in the order they were added. Blocks with bytes
    // never share an address, so at most one holds any address.
    __SKVProgramBlock* blocks;
    size_t blockCount;
    // The opaque trailing section of a .qmf file; its size is the header's
    // trailing-length field (see KVTrailingLength).
    uint8_t* trailing;
    uint8_t modified;  // 1 once a write changed a byte, until the owner clears it
    KVProgramFileHost* host;
};

static_assert(offsetof(ProgramFile, self) == 0);
static_assert(offsetof(ProgramFile, header) == sizeof(void*));
static_assert(offsetof(ProgramFile, blocks) == sizeof(void*) + KV_PF_HEADER_SIZE);
static_assert(offsetof(ProgramFile, blockCount) == 2 * sizeof(void*) + KV_PF_HEADER_SIZE);
static_assert(offsetof(ProgramFile, trailing) == 3 * sizeof(void*) + KV_PF_HEADER_SIZE);
static_assert(offsetof(ProgramFile, modified) == 4 * sizeof(void*) + KV_PF_HEADER_SIZE);
static_assert(offsetof(ProgramFile, host) == 5 * sizeof(void*) + KV_PF_HEADER_SIZE);

inline bool KVIsProgramFile(const ProgramFile* file) { return file && file->self == file; }

inline uint32_t KVTrailingLength(const ProgramFile* file) {
    const uint8_t* p = file->header + KV_PF_TRAILING_LENGTH_OFFSET;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The walk of PF_Read and PF_Write over [address, address + count): for each
// address still to do, `holding(at)` gives the block that holds it (or null)
// and `piece(block, offset, done, n)` takes n bytes of it, starting `offset`
// bytes into the block and `done` bytes into the caller's buffer. Returns
// false at the first address that no block holds; the pieces before it are
// done. Addresses past 0xFFFFFFFF are held by no block.
template <typename Holding, typename Piece>
bool KVWalkProgramFile(uint32_t address, uint32_t count, Holding&& holding, Piece&& piece) {
    uint64_t at = address;
    uint64_t done = 0;
    while (done < count) {
        const __SKVProgramBlock* block = at <= UINT32_MAX ? holding(uint32_t(at)) : nullptr;
        if (!block) return false;
        const uint64_t end = uint64_t(block->start) + block->length;
        const uint64_t n = end - at < count - done ? end - at : count - done;
        piece(*block, size_t(at - block->start), size_t(done), size_t(n));
        at += n;
        done += n;
    }
    return true;
}

// The first block, in block order, with start <= address < start + length.
inline const __SKVProgramBlock* KVFirstBlockHolding(const ProgramFile* file, uint32_t address) {
    for (size_t i = 0; i < file->blockCount; ++i) {
        const __SKVProgramBlock& block = file->blocks[i];
        if (block.start <= address && address - block.start < block.length) return &block;
    }
    return nullptr;
}
