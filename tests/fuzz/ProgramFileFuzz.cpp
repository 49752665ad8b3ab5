// The ROM loaders: a load that succeeds gives blocks made of the file's own
// bytes, and saving it as .qmf and loading that gives the same file again;
// converted by the .hex and .bin writers, it gives a file its own loader
// takes, with the same bytes at the same addresses (or the conversion is
// refused and writes nothing); described without its image (`info`), it
// says what the load says.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileConvert.h"
#include "omniburn/core/image/ProgramFileSummary.h"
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

std::map<uint64_t, uint8_t> BytesByAddress(const SImage& image) {
    std::map<uint64_t, uint8_t> bytes;
    for (const SBlock& block : image.blocks)
        for (size_t i = 0; i < block.bytes.size(); ++i) bytes[uint64_t(block.start) + i] = uint8_t(block.bytes[i]);
    return bytes;
}

size_t EmptyBlocks(const SImage& image) {
    return size_t(std::count_if(image.blocks.begin(), image.blocks.end(), [](const SBlock& b) { return b.bytes.empty(); }));
}

SImage Reloaded(int (*load)(ProgramFile**, const char*), const std::string& path) {
    ProgramFile* file = nullptr;
    FUZZ_CHECK(load(&file, path.c_str()) == 0 && file);
    const SImage image = ImageOf(file);
    PF_Close(file);
    return image;
}

// The .hex writer, with a record size the input chooses: every byte at its address, every empty block kept.
void CheckToHex(const std::string& source, const SImage& image, unsigned recordSize) {
    const std::string target = FuzzPath("converted.hex");
    std::filesystem::remove(target);
    ConvertOptions options;
    options.recordSize = recordSize;
    FUZZ_CHECK(KVConvertProgramFile(source, target, options).result == 0);
    const SImage back = Reloaded(&PF_LoadHex, target);
    FUZZ_CHECK(BytesByAddress(back) == BytesByAddress(image));
    FUZZ_CHECK(EmptyBlocks(back) == EmptyBlocks(image));
}

// The .bin writer: the image from 0 to its end, the gaps filled; refused
// (nothing written) where its loader could not read it back. Images that
// end past 1 MiB are left to the unit tests: the file would be as large.
void CheckToBin(const std::string& source, const SImage& image) {
    uint64_t end = 0;
    for (const SBlock& block : image.blocks)
        if (!block.bytes.empty()) end = std::max(end, uint64_t(block.start) + block.bytes.size());
    if (end > (1u << 20) && end <= UINT32_MAX) return;
    const std::string target = FuzzPath("converted.bin");
    std::filesystem::remove(target);
    ConvertOptions options;
    options.fill = 0xA5;
    const ConvertOutcome outcome = KVConvertProgramFile(source, target, options);
    if (end > UINT32_MAX) {
        FUZZ_CHECK(outcome.result == KV_PF_SAVE_FAILED);
        FUZZ_CHECK(!std::filesystem::exists(target));
        return;
    }
    FUZZ_CHECK(outcome.result == 0);
    std::string flat(size_t(end), char(0xA5));
    for (const auto& [address, byte] : BytesByAddress(image)) flat[size_t(address)] = char(byte);
    const SImage back = Reloaded(&PF_LoadBin, target);
    FUZZ_CHECK(back.blocks.size() == 1 && back.blocks[0].start == 0 && back.blocks[0].bytes == flat);
}

// `info`'s reading, which keeps no image: the same result and the same blocks.
void CheckSummary(const std::string& path, int loaded, const SImage* image) {
    KVProgramFileSummary summary;
    FUZZ_CHECK(KVSummarizeProgramFile(path, summary) == loaded);
    if (!image) return;
    FUZZ_CHECK(summary.blocks.size() == image->blocks.size());
    for (size_t i = 0; i < summary.blocks.size(); ++i) {
        FUZZ_CHECK(summary.blocks[i].start == image->blocks[i].start);
        FUZZ_CHECK(summary.blocks[i].length == image->blocks[i].bytes.size());
        FUZZ_CHECK(summary.Name(i) == image->blocks[i].name);
    }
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
        CheckSummary(path, result, nullptr);
        return 0;
    }
    FUZZ_CHECK(file != nullptr);
    const SImage image = ImageOf(file);
    CheckNoOverlap(image);
    inside(image, data, size);
    CheckSaveLoad(file, image);
    FUZZ_CHECK(PF_Close(file) == 0);
    CheckSummary(path, 0, &image);
    CheckToHex(path, image, 1 + unsigned(size % 255));
    CheckToBin(path, image);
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
