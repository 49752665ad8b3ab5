/*
 * Creates, fills and frees the program file object behind the PF_ functions. The host part owns
 * the block array, the address and name index and the bytes; the file's blocks and blockCount
 * mirror the array and must be refreshed whenever it changes. A new block passes CheckNewBlock
 * before AppendBlock.
 */
#include "omniburn/core/ProgramFileModel.h"

#include <climits>
#include <cstring>
#include <new>

#include "omniburn/core/QmfLayout.h"

namespace programfile {

ProgramFile* Create() {
    // Held by a smart pointer until the file exists, so a failed second allocation does not leak
    // it.
    std::unique_ptr<KVProgramFileHost> host(new KVProgramFileHost);
    ProgramFile* file = new ProgramFile{};
    file->self = file;
    std::memcpy(file->header + qmf::kMagicOffset, qmf::kMagic, sizeof qmf::kMagic);
    qmf::Put16(file->header + qmf::kFormatOffset, qmf::kFormat);
    file->host = host.release();
    return file;
}

void Destroy(ProgramFile* file) {
    if (!file) return;
    file->self = nullptr;  // a stale handle no longer passes as a program file
    delete file->host;
    delete file;
}

uint8_t* Allocate(ProgramFile* file, size_t n) { return file->host->bytes.Allocate(n); }

int CheckNewBlock(const ProgramFile* file, const char* name, uint32_t start, uint32_t length) {
    // strnlen stops one past the limit, enough to tell that a name is too long. A null name is
    // accepted.
    if (name && strnlen(name, KV_PF_MAX_NAME_LENGTH + 1) > KV_PF_MAX_NAME_LENGTH) return KV_PF_BLOCK_NAME_TOO_LONG;
    return file->host->index.Check(name, start, length);
}

void AppendBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, uint8_t* bytes) {
    std::vector<__SKVProgramBlock>& blocks = file->host->blocks;
    // PF_GetBlockCount answers an int.
    if (blocks.size() >= size_t(INT_MAX)) throw std::bad_alloc();
    // Grows before the index is touched, so emplace_back below cannot fail and leave an index
    // entry without a block. Full arrays of 0, 1 and 3 ask for 1, 3 and 7.
    blocks.reserve(blocks.size() + 1 > blocks.capacity() ? 2 * blocks.capacity() + 1 : blocks.capacity());
    file->blocks = blocks.data();
    file->host->index.Add(name, start, length, uint32_t(blocks.size()));
    __SKVProgramBlock& block = blocks.emplace_back();
    std::memset(block.name, 0, sizeof block.name);
    if (name) std::memcpy(block.name, name, strnlen(name, KV_PF_MAX_NAME_LENGTH));
    block.start = start;
    block.length = length;
    block.data = bytes;
    file->blocks = blocks.data();
    file->blockCount = blocks.size();
}

void ReserveBlocks(ProgramFile* file, size_t n) {
    try {
        file->host->blocks.reserve(n);
        file->blocks = file->host->blocks.data();
    } catch (const std::exception&) {
        // The array grows block by block instead.
    }
}

// Keeps the pointer, not a copy, so the bytes must live as long as the file.
int AddOwnedBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, uint8_t* bytes) {
    const int result = CheckNewBlock(file, name, start, length);
    if (result == 0) AppendBlock(file, name, start, length, bytes);
    return result;
}

int Load(ProgramFile** out, const char* path, int unopenable, int (*load)(InputFile& in, ProgramFile* file)) {
    if (!out) return KV_PF_BAD_PARAMETER;
    *out = nullptr;
    try {
        Owned file(Create());
        InputFile in;
        if (!path || !in.Open(path)) return unopenable;
        if (int result = load(in, file.get())) return result;
        *out = file.release();
        return KV_PF_SUCCESS;
    } catch (const std::bad_alloc&) {
        return KV_PF_LOAD_FAILED;
    }
}

// The pointer holds only until the block array next moves.
const __SKVProgramBlock* Holding(const ProgramFile* file, uint32_t address) {
    const int64_t index = file->host->index.Holding(address);
    return index < 0 ? nullptr : &file->blocks[index];
}

}  // namespace programfile
