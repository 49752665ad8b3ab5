/*
 * Keeps one byte vector per register group and cuts bit fields out of it. A field becomes a window
 * of at most five bytes, gathered little-endian into 64 bits, then masked and shifted. The setters
 * copy the group first and end in Changed, which compares that copy with the new content. Indexes
 * are not checked here, so callers must keep them in range.
 */
#include "pagewell/PageModel.h"

#include <cstring>

namespace pagewell {

namespace {

// The field's bits as they lie in the group: from bit `low` of byte
// `byte + low / 8` upwards, at most 32 + 7 bits, so five bytes.
struct BitWindow {
    uint32_t firstByte;
    uint32_t shift;
    uint32_t byteCount;
    uint64_t mask;
};

BitWindow WindowOf(const FieldDescription& field) {
    // Byte 2 with bits 11:4 gives firstByte 2, shift 4, byteCount 2 and mask 0xFF0.
    BitWindow w;
    w.firstByte = field.byte + field.low / 8;
    w.shift = field.low % 8;
    w.byteCount = (field.byte + field.high / 8) - w.firstByte + 1;
    w.mask = uint64_t(field.Maximum()) << w.shift;
    return w;
}

uint64_t Gather(const std::vector<uint8_t>& bytes, const BitWindow& w) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < w.byteCount; ++i) value |= uint64_t(bytes[w.firstByte + i]) << (8 * i);
    return value;
}

}  // namespace

// Only a reference to the description is kept, so its owner must outlive the model and leave its
// groups as they are.
PageModel::PageModel(const PageDescription& description) : m_description(description) {
    for (const GroupDescription& group : description.groups) m_bytes.emplace_back(group.size, 0);
}

uint32_t PageModel::FieldValue(size_t group, size_t field) const {
    const BitWindow w = WindowOf(m_description.groups[group].fields[field]);
    return static_cast<uint32_t>((Gather(m_bytes[group], w) & w.mask) >> w.shift);
}

void PageModel::SetFieldValue(size_t group, size_t field, uint32_t value) {
    const FieldDescription& description = m_description.groups[group].fields[field];
    const BitWindow w = WindowOf(description);
    const std::vector<uint8_t> before = m_bytes[group];
    // Bits outside the mask keep their old value, so neighbouring fields in the same bytes
    // survive. Writing 0x1F to a four-bit field stores 0xF.
    const uint64_t merged = (Gather(before, w) & ~w.mask) | ((uint64_t(value & description.Maximum()) << w.shift) & w.mask);
    for (uint32_t i = 0; i < w.byteCount; ++i) m_bytes[group][w.firstByte + i] = static_cast<uint8_t>(merged >> (8 * i));
    Changed(group, before);
}

void PageModel::SetByte(size_t group, size_t index, uint8_t value) {
    const std::vector<uint8_t> before = m_bytes[group];
    m_bytes[group][index] = value;
    Changed(group, before);
}

void PageModel::SetBytes(size_t group, const uint8_t* bytes) {
    const std::vector<uint8_t> before = m_bytes[group];
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!m_bytes[group].empty()) std::memcpy(m_bytes[group].data(), bytes, m_bytes[group].size());
    Changed(group, before);
}

std::vector<uint8_t> PageModel::FieldMask(size_t group) const {
    std::vector<uint8_t> mask(m_bytes[group].size(), 0);
    for (const FieldDescription& field : m_description.groups[group].fields) {
        const BitWindow w = WindowOf(field);
        for (uint32_t i = 0; i < w.byteCount; ++i) mask[w.firstByte + i] |= static_cast<uint8_t>(w.mask >> (8 * i));
    }
    return mask;
}

void PageModel::Changed(size_t group, const std::vector<uint8_t>& before) {
    // Writing the same bytes again stays silent.
    if (before != m_bytes[group] && m_listener) m_listener(group);
}

}  // namespace pagewell
