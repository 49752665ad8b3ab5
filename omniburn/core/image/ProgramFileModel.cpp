/*
 * Builds, checks and frees the in-memory program file that the loaders fill. The host part owns
 * the block array, the block bytes and an address index, while the public part mirrors the array's
 * pointer and count. A block goes through CheckNewBlock before AppendBlock, which does not check
 * again. Load wraps a format's own reader with opening, digest, ownership and the handling of
 * memory running out.
 */
#include "omniburn/core/image/ProgramFileModel.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/image/QmfLayout.h"

namespace programfile {

ProgramFile* Create() {
    // Held by a unique_ptr until the file object exists, so the host is freed if the second
    // allocation throws.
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
    // Looks at no more than 31 characters, enough to tell a name of 30, which passes, from a
    // longer one.
    if (name && strnlen(name, KV_PF_MAX_NAME_LENGTH + 1) > KV_PF_MAX_NAME_LENGTH) return KV_PF_BLOCK_NAME_TOO_LONG;
    // Addresses have 32 bits: a block past the last one would wrap onto address 0.
    if (uint64_t(start) + length > KV_PF_ADDRESS_SPACE) return KV_PF_BAD_PARAMETER;
    return file->host->index.Check(name, start, length);
}

void AppendBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, uint8_t* bytes) {
    std::vector<__SKVProgramBlock>& blocks = file->host->blocks;
    // PF_GetBlockCount answers an int.
    if (blocks.size() >= size_t(INT_MAX)) throw std::bad_alloc();
    // Growing moves the array, so the mirrored pointer is renewed here and pointers from
    // PF_GetBlock go stale. Capacity is requested as 1, 3, 7 and so on, which keeps the number of
    // moves small.
    if (blocks.size() == blocks.capacity()) {
        blocks.reserve(2 * blocks.capacity() + 1);
        file->blocks = blocks.data();
    }
    __SKVProgramBlock& block = blocks.emplace_back();
    std::memset(block.name, 0, sizeof block.name);
    if (name) std::memcpy(block.name, name, strnlen(name, KV_PF_MAX_NAME_LENGTH));
    block.start = start;
    block.length = length;
    block.data = bytes;
    try {
        // The index must hold the same blocks as the array. If adding fails, the block is taken
        // out again, and blockCount, set last, has not yet counted it.
        file->host->index.Add(uint32_t(blocks.size() - 1));
    } catch (...) {
        blocks.pop_back();
        throw;
    }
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

size_t BlockCapacity(const ProgramFile* file) { return file->host->blocks.capacity(); }

// Stores the pointer without copying, so the bytes must live as long as the file, as those from
// Allocate do.
int AddOwnedBlock(ProgramFile* file, const char* name, uint32_t start, uint32_t length, uint8_t* bytes) {
    const int result = CheckNewBlock(file, name, start, length);
    if (result == 0) AppendBlock(file, name, start, length, bytes);
    return result;
}

bool OpenInput(InputFile& in, const char* path) {
    if (in.Open(path)) return true;
    KVSetProgramFileProblem(errno == EISDIR || errno == EINVAL ? "not a regular file" : std::strerror(errno));
    return false;
}

int Load(ProgramFile** out, const char* path, int unopenable, const std::function<int(InputFile& in, ProgramFile* file)>& load,
         uint8_t* fileDigest) {
    KVClearProgramFileProblem();
    if (!out) return KV_PF_BAD_PARAMETER;
    *out = nullptr;
    try {
        Owned file(Create());
        InputFile in;
        // The format's loader chooses the code for a file that cannot be opened, since the formats
        // answer that differently.
        if (!path || !OpenInput(in, path)) return unopenable;
        // Must come before the load reads its first byte, or the digest would miss it.
        if (fileDigest) in.StartDigest();
        if (int result = load(in, file.get())) return result;
        // The load may stop early, as at a HEX end record; the digest still has to take in the
        // rest of the file, and that reading can fail too.
        if (fileDigest && !in.DigestOfWholeFile(fileDigest)) {
            KVSetProgramFileProblem(std::string("the file could not be read to its end: ") + std::strerror(errno));
            return KV_PF_LOAD_FAILED;
        }
        *out = file.release();
        return KV_PF_SUCCESS;
    } catch (const std::bad_alloc&) {
        KVSetProgramFileProblem("not enough memory for the file");
        return KV_PF_LOAD_FAILED;
    }
}

const __SKVProgramBlock* Holding(const ProgramFile* file, uint32_t address) {
    // The index is 64 bits wide, so a negative value can mean that no block holds the address.
    const int64_t index = file->host->index.Holding(address);
    return index < 0 ? nullptr : &file->blocks[index];
}

}  // namespace programfile
