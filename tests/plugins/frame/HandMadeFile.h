#pragma once
// A program file built by hand, laid out as the host's loaders lay it out,
// for tests of the plug-ins' side that need no host code: the blocks in the
// order given, each with its own bytes.

#include <cstdint>
#include <utility>
#include <vector>

#include "shared/KVProgramFile.h"

class HandMadeFile {
public:
    using Blocks = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

    explicit HandMadeFile(Blocks blocks) : m_bytes(std::move(blocks)) {
        for (auto& [start, data] : m_bytes) {
            __SKVProgramBlock block{};
            block.start = start;
            block.length = static_cast<uint32_t>(data.size());
            block.data = data.data();
            m_blocks.push_back(block);
        }
        m_file.self = &m_file;
        m_file.blocks = m_blocks.data();
        m_file.blockCount = m_blocks.size();
    }
    HandMadeFile(const HandMadeFile&) = delete;
    HandMadeFile& operator=(const HandMadeFile&) = delete;

    ProgramFile* Get() { return &m_file; }

private:
    Blocks m_bytes;
    std::vector<__SKVProgramBlock> m_blocks;
    ProgramFile m_file{};
};
