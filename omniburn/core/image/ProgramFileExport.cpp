/*
 * Writes the blocks of a loaded file out as a flat image or as Intel HEX. Both savers check their
 * arguments, open a KVAtomicFile, feed the blocks to a format writer and commit last, so an early
 * return or an exception leaves without a commit. The flat image needs its blocks in address
 * order, while HEX keeps the file's own order.
 */
#include "omniburn/core/image/ProgramFileExport.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <numeric>
#include <vector>

#include "omniburn/core/image/ImageWriters.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "shared/KVProgramFile.h"

int KVSaveBin(ProgramFile* file, const char* path, uint8_t fill) {
    KVClearProgramFileProblem();
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    if (!path) return KV_PF_BAD_PARAMETER;
    try {
        // Blocks never share an address, so in address order each begins
        // at or past the end of the one before.
        std::vector<uint32_t> order(file->blockCount);
        // Indexes are sorted instead of the blocks, so the file's own block order stays as it is.
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [file](uint32_t a, uint32_t b) { return file->blocks[a].start < file->blocks[b].start; });
        // Refused before a byte is written: its loader could not read it back.
        uint64_t end = 0;
        // The sum needs 64 bits: a block of 16 bytes at 0xFFFFFFF0 ends at 0x100000000, which
        // would wrap to 0 in 32 bits.
        for (uint32_t i : order)
            if (file->blocks[i].length > 0) end = std::max(end, uint64_t(file->blocks[i].start) + file->blocks[i].length);
        if (end > FlatImageWriter::kLongest) {
            KVSetProgramFileProblem(FlatImageWriter::TooLong(end));
            return KV_PF_SAVE_FAILED;
        }
        errno = 0;
        KVAtomicFile out;
        if (!out.Open(path)) return KVWriteFailure(out);
        FlatImageWriter image(out, fill);
        for (uint32_t i : order) {
            const __SKVProgramBlock& block = file->blocks[i];
            // Empty blocks are left out here as in the length check above, so they cannot lengthen
            // the image.
            if (block.length > 0 && !image.Put(block.start, block.data, block.length)) return KVWriteFailure(out);
        }
        return out.Commit() ? KV_PF_SUCCESS : KVWriteFailure(out);
    } catch (const std::bad_alloc&) {
        KVSetProgramFileProblem("not enough memory");
        return KV_PF_SAVE_FAILED;
    }
}

int KVSaveHex(ProgramFile* file, const char* path, unsigned recordSize) {
    KVClearProgramFileProblem();
    if (!KVIsProgramFile(file)) return KV_PF_INVALID_HANDLE;
    if (!path || recordSize < 1 || recordSize > 255) return KV_PF_BAD_PARAMETER;
    try {
        errno = 0;
        KVAtomicFile out;
        if (!out.Open(path)) return KVWriteFailure(out);
        HexRecordWriter hex(out, recordSize);
        // Not sorted: a later load makes blocks in record order, so the order written is the order
        // read back.
        for (size_t i = 0; i < file->blockCount; ++i) {
            const __SKVProgramBlock& block = file->blocks[i];
            if (!hex.Block(block.start, block.data, block.length)) return KVWriteFailure(out);
        }
        return hex.Finish() && out.Commit() ? KV_PF_SUCCESS : KVWriteFailure(out);
    } catch (const std::bad_alloc&) {
        KVSetProgramFileProblem("not enough memory");
        return KV_PF_SAVE_FAILED;
    }
}
