/*
 * Builds the list of runs from a program file's blocks and looks addresses up in it. FromFile puts
 * the non-empty blocks in address order, checks each one against the end of the one before, and
 * calls AddRun whenever a gap closes a run. AddRun refers to the file's bytes or joins them in a
 * copy kept in m_copies. Holds and Read both go through RunHolding, whose binary search needs
 * m_runs ascending and without overlaps, which FromFile's checks ensure.
 */
#include "plugins/frame/ProgramImage.h"

#include <algorithm>
#include <cstring>

#include "plugins/frame/Format.h"

namespace {

// The block at position k of the address order: the file's own order when
// its blocks come ascending (most files), else `order`.
const __SKVProgramBlock& At(const ProgramFile* file, const std::vector<uint32_t>* order, size_t k) {
    return file->blocks[order ? (*order)[k] : k];
}

}  // namespace

// The first pass adds up the size and tests whether each block's bytes begin in memory where the
// previous block's ended; the second runs only when they do not. The range must hold at least one
// block, since the head is read before any test.
void CKVProgramImage::AddRun(const ProgramFile* file, const std::vector<uint32_t>* order, size_t first, size_t last) {
    const __SKVProgramBlock& head = At(file, order, first);
    size_t size = 0;
    bool inOnePiece = true;
    for (size_t k = first; k < last; ++k) {
        const __SKVProgramBlock& block = At(file, order, k);
        inOnePiece = inOnePiece && reinterpret_cast<uintptr_t>(block.data) == reinterpret_cast<uintptr_t>(head.data) + size;
        size += block.length;
    }
    if (inOnePiece) {
        m_runs.push_back(SKVImageRun{head.start, CKVImageBytes(head.data, size)});
        return;
    }
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    size_t at = 0;
    for (size_t k = first; k < last; ++k) {
        const __SKVProgramBlock& block = At(file, order, k);
        std::memcpy(copy.get() + at, block.data, block.length);
        at += block.length;
    }
    // The run points at the heap bytes, not at the unique_ptr, so moving the pointer into
    // m_copies, or m_copies growing later, leaves the run valid.
    m_runs.push_back(SKVImageRun{head.start, CKVImageBytes(copy.get(), size)});
    m_copies.push_back(std::move(copy));
}

bool CKVProgramImage::FromFile(const ProgramFile* file, CKVProgramImage& image, std::string& problem) {
    // Runs are added while the blocks are still being checked, so after a false result the image
    // may hold those before the refused block; only a true result makes it usable.
    image.m_runs.clear();
    image.m_copies.clear();
    if (!KVIsProgramFile(file)) {
        problem = "The program file handle is not valid";
        return false;
    }
    // Empty blocks hold nothing; the others in address order.
    std::vector<uint32_t> sorted;
    bool ascending = true;
    size_t held = 0;
    for (size_t i = 0, previous = 0; i < file->blockCount; ++i) {
        if (file->blocks[i].length == 0) continue;
        // Compared with the last non-empty block, as empty ones have no place in the order. Equal
        // starts pass here and are refused below as a shared address.
        if (held > 0 && file->blocks[i].start < file->blocks[previous].start) ascending = false;
        previous = i;
        ++held;
    }
    // Without an order, position k is used directly as the file's index, so empty blocks call for
    // a list just as unsorted ones do: of three blocks with the middle one empty, the list is 0,
    // 2.
    if (!ascending || held < file->blockCount) {
        for (size_t i = 0; i < file->blockCount; ++i)
            if (file->blocks[i].length > 0) sorted.push_back(uint32_t(i));
        std::stable_sort(sorted.begin(), sorted.end(), [file](uint32_t a, uint32_t b) {
            return file->blocks[a].start < file->blocks[b].start;
        });
    }
    const std::vector<uint32_t>* order = ascending && held == file->blockCount ? nullptr : &sorted;
    size_t runFirst = 0;
    uint64_t runEnd = 0;
    for (size_t k = 0; k < held; ++k) {
        const __SKVProgramBlock& block = At(file, order, k);
        const uint64_t end = uint64_t(block.start) + block.length;
        // The end is one past the last byte and so may equal 0x100000000: 16 bytes at 0xFFFFFFF0
        // are accepted, 17 are not. The sum is made in 64 bits, as it would wrap in 32.
        if (end > uint64_t(UINT32_MAX) + 1) {
            problem = KVFormat("A block at 0x%X of %u bytes reaches beyond the address space", block.start,
                               block.length);
            return false;
        }
        if (!block.data) {
            problem = KVFormat("The block at 0x%X has no bytes", block.start);
            return false;
        }
        if (k > 0 && block.start < runEnd) {
            problem = KVFormat("Blocks share the address 0x%X", block.start);
            return false;
        }
        // With 0x10 bytes at 0x00, 0x10 more at 0x10 and a block at 0x30, the second block
        // continues the run, and the third lies beyond 0x20, so positions 0 and 1 become one run
        // and a new one begins at 2.
        if (k > 0 && block.start > runEnd) {
            image.AddRun(file, order, runFirst, k);
            runFirst = k;
        }
        runEnd = end;
    }
    // No gap follows the last run, so it is closed here.
    if (held > 0) image.AddRun(file, order, runFirst, held);
    return true;
}

CKVProgramImage CKVProgramImage::OfBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    CKVProgramImage image;
    if (length > 0 && data) image.m_runs.push_back(SKVImageRun{start, CKVImageBytes(data, length)});
    return image;
}

uint64_t CKVProgramImage::Bytes() const {
    uint64_t total = 0;
    for (const SKVImageRun& run : m_runs) total += run.bytes.size();
    return total;
}

const SKVImageRun* CKVProgramImage::RunHolding(uint64_t address) const {
    // The last run that starts at or before the address.
    auto after = std::upper_bound(m_runs.begin(), m_runs.end(), address,
                                  [](uint64_t a, const SKVImageRun& run) { return a < run.start; });
    // With runs at 0x100 and 0x200, address 0x180 finds the second as the first to start after it,
    // so the one before is the only candidate; an address below 0x100 has none.
    if (after == m_runs.begin()) return nullptr;
    const SKVImageRun& run = *(after - 1);
    return address < run.End() ? &run : nullptr;
}

bool CKVProgramImage::Holds(uint64_t address, uint64_t count) const {
    if (count == 0) return true;
    const SKVImageRun* run = RunHolding(address);
    return run && address + count <= run->End();  // runs never touch: one run holds it all
}

bool CKVProgramImage::Read(uint64_t address, uint32_t count, uint8_t* destination) const {
    if (count == 0) return true;
    const SKVImageRun* run = RunHolding(address);
    if (!run || address + count > run->End()) return false;
    std::memcpy(destination, run->bytes.data() + (address - run->start), count);
    return true;
}
