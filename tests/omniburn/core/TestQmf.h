#pragma once
// Writes a .qmf file for tests: blocks whose bytes count up from their
// start address, and a chip ID with the mask bytes set at given positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "omniburn/core/ProgramFile.h"
#include "shared/KVProgramFile.h"

struct TestBlock {
    uint32_t start;
    uint32_t length;
};

inline void WriteTestQmf(const std::string& path, const std::vector<TestBlock>& blocks, const std::string& id,
                         const std::vector<size_t>& maskedPositions) {
    ProgramFile* file = nullptr;
    const std::string empty = path + ".empty.hex";
    FILE* hex = std::fopen(empty.c_str(), "w");
    ASSERT_NE(hex, nullptr);
    std::fputs(":00000001FF\n", hex);
    std::fclose(hex);
    ASSERT_EQ(PF_LoadHex(&file, empty.c_str()), 0);
    std::remove(empty.c_str());
    for (const TestBlock& b : blocks) {
        std::vector<uint8_t> bytes(b.length);
        for (uint32_t k = 0; k < b.length; ++k) bytes[k] = static_cast<uint8_t>(b.start + k);
        EXPECT_EQ(PF_AddBlock(file, "", b.start, b.length, bytes.data()), 0);
    }
    std::memcpy(file->header + 6, id.data(), std::min<size_t>(id.size(), 256));
    for (size_t position : maskedPositions) file->header[262 + position] = 1;
    EXPECT_EQ(PF_SaveQmf(file, path.c_str()), 0);
    PF_Close(file);
}
