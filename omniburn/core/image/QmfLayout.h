#pragma once
// The .qmf ROM file: a 528-byte header, the block records (32-byte name,
// start, length, bytes), the trailing data, and the SHA-256 of every byte
// before it. All integers little-endian.

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/KVProgramFile.h"

namespace qmf {

constexpr char kMagic[4] = {'Q', 'M', 'F', '\0'};  // a load checks the first three
constexpr size_t kMagicChecked = 3;
constexpr uint16_t kFormat = 32;

constexpr size_t kHeaderSize = KV_PF_HEADER_SIZE;
constexpr size_t kMagicOffset = 0;
constexpr size_t kFormatOffset = 4;
constexpr size_t kIdOffset = 6;
constexpr size_t kIdSize = 256;
constexpr size_t kMaskOffset = 262;
constexpr size_t kMaskSize = 256;
constexpr size_t kBlockCountOffset = 518;
constexpr size_t kTrailingOffsetOffset = 520;  // written by a save, never read
constexpr size_t kTrailingLengthOffset = KV_PF_TRAILING_LENGTH_OFFSET;

constexpr size_t kNameSize = KV_PF_NAME_FIELD_SIZE;
constexpr size_t kRecordHeaderSize = kNameSize + 4 + 4;
constexpr size_t kMaxBlocks = 65535;  // the block count field has 16 bits
constexpr size_t kDigestSize = 32;

inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

static_assert(kIdOffset + kIdSize == kMaskOffset);
static_assert(kMaskOffset + kMaskSize == kBlockCountOffset);
static_assert(kTrailingLengthOffset + 4 == kHeaderSize);

}  // namespace qmf

// "a .qmf file holds at most 65535 blocks; this file has N".
std::string KVQmfBlockLimitText(uint64_t blocks);
