#pragma once
// Helpers for the program-file tests: owning handles, a view of a loaded
// file's blocks, an independent .qmf writer (its digest from openssl) and
// the outside tools that make Intel HEX files.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "omniburn/core/image/ProgramFile.h"
#include "tests/support/TempDir.h"

struct ProgramFileCloser {
    void operator()(ProgramFile* file) const { PF_Close(file); }
};
using ProgramFilePtr = std::unique_ptr<ProgramFile, ProgramFileCloser>;

struct Loaded {
    int result;
    ProgramFilePtr file;
};

// Calls one of the loaders; a failed load must hand back no file.
inline Loaded Load(int (*loader)(ProgramFile**, const char*), const std::string& path) {
    ProgramFile* raw = reinterpret_cast<ProgramFile*>(1);
    const int result = loader(&raw, path.c_str());
    if (result != 0) {
        EXPECT_EQ(raw, nullptr) << "a failed load hands back no file";
    }
    return {result, ProgramFilePtr(result == 0 ? raw : nullptr)};
}

struct BlockImage {
    std::string name;
    uint32_t start = 0;
    std::string bytes;
    bool operator==(const BlockImage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BlockImage& block) {
    return out << "{\"" << block.name << "\" 0x" << std::hex << block.start << std::dec << " +" << block.bytes.size()
               << "}";
}

// Everything a .qmf file holds.
struct QmfImage {
    std::string id = std::string(256, '\0');
    std::string mask = std::string(256, '\0');
    std::vector<BlockImage> blocks;
    std::string trailing;
};

inline std::vector<BlockImage> BlocksOf(ProgramFile* file) {
    std::vector<BlockImage> blocks;
    for (int i = 0; i < PF_GetBlockCount(file); ++i) {
        const __SKVProgramBlock* block = PF_GetBlock(file, i);
        blocks.push_back({block->name, block->start, std::string(reinterpret_cast<const char*>(block->data), block->length)});
    }
    return blocks;
}

// The clash rule as written: the new block against every earlier one, the
// first that clashes deciding.
inline int ClashByRule(const std::vector<BlockImage>& blocks, const std::string& name, uint32_t start, uint32_t length) {
    if (name.size() > 30) return KV_PF_BLOCK_NAME_TOO_LONG;
    for (const BlockImage& block : blocks) {
        if (!name.empty() && name == block.name) return KV_PF_BLOCK_HAS_EXIST;
        const uint64_t end = uint64_t(start) + length, blockEnd = uint64_t(block.start) + block.bytes.size();
        if (start < blockEnd && block.start < end && length > 0 && !block.bytes.empty()) return KV_PF_ADDR_OVERLAP;
    }
    return 0;
}

inline std::string RandomBytes(std::mt19937& random, size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// One Intel HEX record with a correct checksum, without a line end.
inline std::string HexRecord(int type, uint16_t address, const std::string& data) {
    std::string bytes = {char(data.size()), char(address >> 8), char(address), char(type)};
    bytes += data;
    uint8_t sum = 0;
    for (char c : bytes) sum = uint8_t(sum + uint8_t(c));
    bytes += char(uint8_t(-sum));
    static const char digits[] = "0123456789ABCDEF";
    std::string line = ":";
    for (char c : bytes) line += {digits[uint8_t(c) >> 4], digits[uint8_t(c) & 15]};
    return line;
}

inline std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Runs a shell command line built from fixed text and temporary paths.
inline void RunTool(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// SHA-256 as openssl computes it, so the tests do not trust our own digest code.
inline std::string Sha256(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.Write("data", bytes);
    std::string digest;
    if (FILE* pipe = popen(("openssl dgst -sha256 -binary '" + path + "'").c_str(), "r")) {
        char buffer[64];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) digest.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_EQ(digest.size(), 32u);
    return digest;
}

// The bytes before the digest; the digest is added by WithDigest.
inline std::string QmfBody(const QmfImage& image) {
    std::string body = std::string("QMF", 4) + Le16(32) + image.id + image.mask + Le16(uint16_t(image.blocks.size()));
    uint32_t trailingOffset = 528;
    for (const BlockImage& block : image.blocks) trailingOffset += 40 + uint32_t(block.bytes.size());
    body += Le32(trailingOffset) + Le32(uint32_t(image.trailing.size()));
    for (const BlockImage& block : image.blocks) {
        std::string name = block.name;
        name.resize(32, '\0');
        body += name + Le32(block.start) + Le32(uint32_t(block.bytes.size())) + block.bytes;
    }
    return body + image.trailing;
}

inline std::string WithDigest(const std::string& body) { return body + Sha256(body); }

// A file of random blocks (names, gaps, an empty block), ID, mask and trailing data.
inline QmfImage RandomQmfImage(std::mt19937& random, size_t blockCount, size_t largest) {
    QmfImage image;
    image.id = RandomBytes(random, 256);
    image.mask = RandomBytes(random, 256);
    image.trailing = RandomBytes(random, random() % 300);
    uint32_t at = random() % 0x1000;
    for (size_t i = 0; i < blockCount; ++i) {
        BlockImage block;
        // Unique names (the number leads) of up to 30 characters, some blocks without a name.
        if (i % 3 != 2) {
            const std::string number = std::to_string(i);
            block.name = number + std::string(random() % (31 - number.size()), char('a' + i % 26));
        }
        block.start = at;
        block.bytes = RandomBytes(random, i == 1 ? 0 : 1 + random() % largest);
        at += uint32_t(block.bytes.size()) + random() % 64;
        image.blocks.push_back(block);
    }
    std::shuffle(image.blocks.begin(), image.blocks.end(), random);
    return image;
}
