#pragma once
// Writes a .qmf file for the host's tests: blocks whose bytes count up from
// their start address, and a chip ID with mask bytes set at given positions.

#include <fstream>
#include <string>
#include <vector>

#include "tests/omniburn/core/image/RomFileSupport.h"

struct TestBlock {
    uint32_t start;
    uint32_t length;
};

inline void WriteTestQmf(const std::string& path, const std::vector<TestBlock>& blocks, const std::string& id,
                         const std::vector<size_t>& maskedPositions) {
    QmfImage image;
    image.id.replace(0, std::min<size_t>(id.size(), 256), id.substr(0, 256));
    for (size_t position : maskedPositions) image.mask[position] = 1;
    for (const TestBlock& b : blocks) {
        BlockImage block;
        block.start = b.start;
        for (uint32_t k = 0; k < b.length; ++k) block.bytes += static_cast<char>(b.start + k);
        image.blocks.push_back(block);
    }
    std::ofstream(path, std::ios::binary) << WithDigest(QmfBody(image));
}
