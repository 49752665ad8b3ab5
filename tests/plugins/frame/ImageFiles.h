#pragma once
// The host's program file for a plug-in's tests, made the way an operator
// makes one: a .bin, an Intel HEX file of 16-byte records or a .qmf with
// the same bytes, written to a folder and loaded by the host's loaders.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "omniburn/core/image/ProgramFile.h"
#include "tests/support/TempDir.h"

struct SImageBlock {
    uint32_t start;
    std::vector<uint8_t> data;
};

enum class EImageFormat { Bin, Hex, Qmf };

inline const char* NameOf(EImageFormat format) {
    return format == EImageFormat::Bin ? "bin" : format == EImageFormat::Hex ? "hex" : "qmf";
}

struct SProgramFileCloser {
    void operator()(ProgramFile* file) const { PF_Close(file); }
};
using ProgramFileHandle = std::unique_ptr<ProgramFile, SProgramFileCloser>;

// Intel HEX: 16 data bytes a record, an extended linear address record
// wherever the upper 16 bits change, the end record.
inline std::string HexText(const std::vector<SImageBlock>& blocks) {
    std::string text;
    auto record = [&text](uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
        char line[64];
        unsigned sum = static_cast<unsigned>(count + (address >> 8) + (address & 0xFF) + type);
        std::snprintf(line, sizeof line, ":%02X%04X%02X", static_cast<unsigned>(count), address, type);
        text += line;
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(line, sizeof line, "%02X", data[i]);
            text += line;
            sum += data[i];
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    };
    int upper = -1;
    for (const SImageBlock& block : blocks) {
        for (size_t at = 0; at < block.data.size(); at += 16) {
            const uint32_t address = block.start + static_cast<uint32_t>(at);
            if (static_cast<int>(address >> 16) != upper) {
                upper = static_cast<int>(address >> 16);
                const uint8_t high[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
                record(0x04, 0, high, 2);
            }
            const size_t n = std::min<size_t>(16, block.data.size() - at);
            record(0x00, static_cast<uint16_t>(address), block.data.data() + at, n);
        }
    }
    record(0x01, 0, nullptr, 0);
    return text;
}

// The blocks as a file of that format in `folder`, loaded. A .bin holds one
// block at address 0; a .qmf is the HEX file saved by the host.
inline ProgramFileHandle LoadImageFile(const TempDir& folder, EImageFormat format,
                                       const std::vector<SImageBlock>& blocks) {
    ProgramFile* file = nullptr;
    int result = 0;
    if (format == EImageFormat::Bin) {
        EXPECT_TRUE(blocks.size() <= 1 && (blocks.empty() || blocks[0].start == 0)) << "a .bin starts at 0";
        const std::string bytes = blocks.empty() ? "" : std::string(blocks[0].data.begin(), blocks[0].data.end());
        result = PF_LoadBin(&file, folder.Write("image.bin", bytes).c_str());
    } else {
        result = PF_LoadHex(&file, folder.Write("image.hex", HexText(blocks)).c_str());
        if (result == 0 && format == EImageFormat::Qmf) {
            const std::string path = folder.File("image.qmf");
            EXPECT_EQ(PF_SaveQmf(file, path.c_str()), 0);
            PF_Close(file);
            file = nullptr;
            result = PF_LoadQmf(&file, path.c_str());
        }
    }
    EXPECT_EQ(result, 0) << PF_ResultName(result);
    return ProgramFileHandle(file);
}
