/*
 * Builds a chip's image by copy on write over the loaded program file. CopyOf makes new block
 * entries that still point at the loaded file's bytes, and Patch gives a block bytes of its own
 * the first time it writes there. m_copied records which blocks have them, index for index with
 * the copy's blocks. CopyOf must succeed before Patch can.
 */
#include "omniburn/core/serial/NumberedImage.h"

#include <cstring>
#include <new>

#include "omniburn/core/image/ProgramFile.h"

bool NumberedImage::CopyOf(ProgramFile* file, std::string& problem) {
    Forget();
    try {
        programfile::Owned copy(programfile::Create());
        std::memcpy(copy->header, file->header, sizeof copy->header);
        // Nobody writes the trailing data of an image on its way to a chip.
        copy->trailing = file->trailing;
        programfile::ReserveBlocks(copy.get(), file->blockCount);
        for (size_t i = 0; i < file->blockCount; ++i) {
            const __SKVProgramBlock& block = file->blocks[i];
            // The loaded file's blocks passed these checks when it loaded.
            programfile::AppendBlock(copy.get(), block.name, block.start, block.length, block.data);
        }
        m_copied.assign(file->blockCount, false);
        // Moved in last, so a failed copy leaves File() null.
        m_file = std::move(copy);
        return true;
    } catch (const std::bad_alloc&) {
        problem = "not enough memory for a copy of the image";
        return false;
    }
}

bool NumberedImage::Patch(uint32_t address, const std::vector<uint8_t>& bytes) {
    ProgramFile* file = m_file.get();
    if (!file) return false;
    std::vector<size_t> touched;
    const bool held = KVWalkProgramFile(
        address, static_cast<uint32_t>(bytes.size()), [file](uint32_t at) { return programfile::Holding(file, at); },
        [&](const __SKVProgramBlock& block, size_t, size_t, size_t) {
            // Only noted during the walk: a gap found later in the range must leave the copy
            // unchanged.
            touched.push_back(static_cast<size_t>(&block - file->blocks));
        });
    if (!held) return false;
    try {
        for (size_t index : touched) {
            if (m_copied[index]) continue;
            __SKVProgramBlock& block = file->blocks[index];
            uint8_t* own = programfile::Allocate(file, block.length);
            std::memcpy(own, block.data, block.length);
            // Must precede PF_Write, which would otherwise write through the shared pointer into
            // the loaded file.
            block.data = own;
            m_copied[index] = true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return PF_Write(file, address, static_cast<uint32_t>(bytes.size()), bytes.data()) == KV_PF_SUCCESS;
}

void NumberedImage::Forget() {
    m_file.reset();
    m_copied.clear();
}
