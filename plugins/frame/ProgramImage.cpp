#include "plugins/frame/ProgramImage.h"

#include <algorithm>
#include <cstring>

#include "plugins/frame/Format.h"

bool CKVProgramImage::FromFile(const ProgramFile* file, CKVProgramImage& image, std::string& problem) {
    image.m_runs.clear();
    if (!KVIsProgramFile(file)) {
        problem = "The program file handle is not valid";
        return false;
    }
    std::vector<const __SKVProgramBlock*> blocks;
    for (size_t i = 0; i < file->blockCount; ++i)
        if (file->blocks[i].length > 0) blocks.push_back(&file->blocks[i]);
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const __SKVProgramBlock* a, const __SKVProgramBlock* b) { return a->start < b->start; });
    for (const __SKVProgramBlock* block : blocks) {
        const uint64_t end = uint64_t(block->start) + block->length;
        if (end > uint64_t(UINT32_MAX) + 1) {
            problem = KVFormat("A block at 0x%X of %u bytes reaches beyond the address space", block->start,
                               block->length);
            return false;
        }
        if (!block->data) {
            problem = KVFormat("The block at 0x%X has no bytes", block->start);
            return false;
        }
        if (!image.m_runs.empty() && block->start < image.m_runs.back().End()) {
            problem = KVFormat("Blocks share the address 0x%X", block->start);
            return false;
        }
        if (image.m_runs.empty() || block->start > image.m_runs.back().End())
            image.m_runs.push_back(SKVImageRun{block->start, {}});
        std::vector<uint8_t>& bytes = image.m_runs.back().bytes;
        bytes.insert(bytes.end(), block->data, block->data + block->length);
    }
    return true;
}

CKVProgramImage CKVProgramImage::OfBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    CKVProgramImage image;
    if (length > 0 && data) image.m_runs.push_back(SKVImageRun{start, std::vector<uint8_t>(data, data + length)});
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
