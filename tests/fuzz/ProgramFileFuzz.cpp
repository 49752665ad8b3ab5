// The ROM loaders: a load that succeeds gives blocks made of the file's own
// bytes, and saving it as .qmf and loading that gives the same file again.
#include <cstring>
#include <string>
#include <vector>

#include "omniburn/core/image/ProgramFile.h"
#include "shared/KVProgramFile.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

constexpr size_t kHeaderSize = 528;
constexpr size_t kRecordHeaderSize = 40;
constexpr size_t kDigestSize = 32;
constexpr size_t kMaxQmfBlocks = 65535;

struct SBlock {
    std::string name;
    uint32_t start;
    std::string bytes;
    bool operator==(const SBlock&) const = default;
};

struct SImage {
    std::vector<SBlock> blocks;
    std::string idInfo;
    std::string trailing;
    bool operator==(const SImage&) const = default;
};

SImage ImageOf(ProgramFile* file) {
    SImage image;
    const int count = PF_GetBlockCount(file);
    FUZZ_CHECK(count >= 0 && size_t(count) == file->blockCount);
    for (int i = 0; i < count; ++i) {
        const __SKVProgramBlock* block = PF_GetBlock(file, i);
        FUZZ_CHECK(block && strnlen(block->name, sizeof block->name) <= 30);
        FUZZ_CHECK(block->length == 0 || block->data);
        image.blocks.push_back({block->name, block->start,
                                std::string(reinterpret_cast<const char*>(block->data), block->length)});
    }
    FUZZ_CHECK(PF_GetBlock(file, count) == nullptr);
    uint8_t idInfo[512];
    FUZZ_CHECK(PF_GetIdInfo(file, idInfo) == 0);
    image.idInfo.assign(reinterpret_cast<const char*>(idInfo), sizeof idInfo);
    image.trailing.assign(reinterpret_cast<const char*>(file->trailing), KVTrailingLength(file));
    return image;
}

// No two blocks share an address, as the loaders add blocks one by one through PF_AddBlock.
void CheckNoOverlap(const SImage& image) {
    if (image.blocks.size() > 4096) return;  // quadratic; the loaders' own tests cover many blocks
    for (size_t i = 0; i < image.blocks.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const SBlock& a = image.blocks[i];
            const SBlock& b = image.blocks[j];
            if (a.bytes.empty() || b.bytes.empty()) continue;
            const uint64_t aEnd = uint64_t(a.start) + a.bytes.size(), bEnd = uint64_t(b.start) + b.bytes.size();
            FUZZ_CHECK(!(a.start < bEnd && b.start < aEnd));
        }
}

// Saved as .qmf and loaded again: the same blocks, ID, mask and trailing data.
void CheckSaveLoad(ProgramFile* file, const SImage& image) {
    const std::string path = FuzzPath("saved.qmf");
    const int saved = PF_SaveQmf(file, path.c_str());
    if (image.blocks.size() > kMaxQmfBlocks) {
        FUZZ_CHECK(saved == KV_PF_SAVE_FAILED);
        return;
    }
    FUZZ_CHECK(saved == 0);
    ProgramFile* again = nullptr;
    FUZZ_CHECK(PF_LoadQmf(&again, path.c_str()) == 0 && again);
    FUZZ_CHECK(ImageOf(again) == image);
    PF_Close(again);
}

template <typename Load>
int Fuzz(const char* name, const uint8_t* data, size_t size, Load load,
         void (*inside)(const SImage&, const uint8_t*, size_t)) {
    const std::string path = FuzzFile(name, data, size);
    ProgramFile* file = nullptr;
    const int result = load(&file, path.c_str());
    if (result != 0) {
        FUZZ_CHECK(file == nullptr);
        FUZZ_CHECK(result < 0);
        return 0;
    }
    FUZZ_CHECK(file != nullptr);
    const SImage image = ImageOf(file);
    CheckNoOverlap(image);
    inside(image, data, size);
    CheckSaveLoad(file, image);
    FUZZ_CHECK(PF_Close(file) == 0);
    return 0;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Each block is its record in the file, in order, then the trailing data and the digest.
void InsideQmf(const SImage& image, const uint8_t* data, size_t size) {
    FUZZ_CHECK(size >= kHeaderSize + kDigestSize);
    FUZZ_CHECK(image.idInfo == std::string(reinterpret_cast<const char*>(data) + 6, 512));
    FUZZ_CHECK(image.blocks.size() == size_t(data[518] | data[519] << 8));
    size_t at = kHeaderSize;
    for (const SBlock& block : image.blocks) {
        FUZZ_CHECK(at + kRecordHeaderSize <= size);
        FUZZ_CHECK(block.name == std::string(reinterpret_cast<const char*>(data + at), strnlen(reinterpret_cast<const char*>(data + at), 32)));
        FUZZ_CHECK(block.start == Le32(data + at + 32) && block.bytes.size() == Le32(data + at + 36));
        at += kRecordHeaderSize;
        FUZZ_CHECK(block.bytes.size() <= size - at);
        FUZZ_CHECK(std::memcmp(block.bytes.data(), data + at, block.bytes.size()) == 0);
        at += block.bytes.size();
    }
    FUZZ_CHECK(image.trailing.size() == Le32(data + 524) && image.trailing.size() <= size - at);
    FUZZ_CHECK(std::memcmp(image.trailing.data(), data + at, image.trailing.size()) == 0);
    FUZZ_CHECK(size - at - image.trailing.size() >= kDigestSize);
}

// Every byte of a block was written in the file as two hexadecimal digits.
void InsideHex(const SImage& image, const uint8_t*, size_t size) {
    size_t digits = 0;
    for (const SBlock& block : image.blocks) {
        FUZZ_CHECK(block.name.empty());
        digits += 2 * block.bytes.size();
    }
    FUZZ_CHECK(digits <= size);
    FUZZ_CHECK(image.trailing.empty());
}

// The whole file as one block at 0.
void InsideBin(const SImage& image, const uint8_t* data, size_t size) {
    FUZZ_CHECK(image.blocks.size() == 1);
    FUZZ_CHECK(image.blocks[0].name.empty() && image.blocks[0].start == 0);
    FUZZ_CHECK(image.blocks[0].bytes == std::string(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(image.trailing.empty());
}

}  // namespace

int FuzzQmf(const uint8_t* data, size_t size) { return Fuzz("input.qmf", data, size, &PF_LoadQmf, &InsideQmf); }
int FuzzHex(const uint8_t* data, size_t size) { return Fuzz("input.hex", data, size, &PF_LoadHex, &InsideHex); }
int FuzzBin(const uint8_t* data, size_t size) { return Fuzz("input.bin", data, size, &PF_LoadBin, &InsideBin); }
