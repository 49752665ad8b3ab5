/*
 * Writes a page model into one flat buffer and takes such a buffer back. After the mark and the
 * group count, each group has its number, size and address, then its bytes, then a field mask of
 * the same length. Numbers of several bytes are stored low byte first. Both functions walk this
 * layout in the same order, so a change to one needs the same change in the other.
 */
#include "pagewell/PageBuffer.h"

#include <cstring>

namespace pagewell {

namespace {

constexpr uint8_t kMark[2] = {'P', 'W'};
constexpr size_t kHeaderSize = 4;
constexpr size_t kGroupHeaderSize = 6;

// The bytes 00 10 00 20 give 0x20001000. The top byte is cast first, because shifting it as a
// signed int could reach the sign bit.
uint32_t Address(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

std::unique_ptr<uint8_t[]> BuildPageBuffer(const PageModel& model, size_t& size) {
    size = kHeaderSize;
    // Each byte counts twice, once for the data and once for its mask: groups of 8 and 4 bytes
    // need 4 + (6 + 16) + (6 + 8) = 40.
    for (size_t g = 0; g < model.GroupCount(); ++g) size += kGroupHeaderSize + 2 * model.Bytes(g).size();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    uint8_t* p = buffer.get();
    const size_t count = model.GroupCount();
    *p++ = kMark[0];
    *p++ = kMark[1];
    *p++ = static_cast<uint8_t>(count);
    *p++ = static_cast<uint8_t>(count >> 8);
    for (size_t g = 0; g < count; ++g) {
        const std::vector<uint8_t>& bytes = model.Bytes(g);
        const uint32_t address = model.Description().groups[g].address;
        *p++ = static_cast<uint8_t>(g);
        *p++ = static_cast<uint8_t>(bytes.size());
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(address >> (8 * i));
        // A group without bytes has no storage to copy from.
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        p += bytes.size();
        // The size above reserves as many mask bytes as data bytes, so FieldMask must return
        // exactly that many.
        const std::vector<uint8_t> mask = model.FieldMask(g);
        if (!mask.empty()) std::memcpy(p, mask.data(), mask.size());
        p += mask.size();
    }
    return buffer;
}

// No length is passed, so the caller must hand over a buffer as long as BuildPageBuffer makes for
// this model. Null is refused.
bool TakePageBuffer(PageModel& model, const uint8_t* buffer) {
    const size_t count = model.GroupCount();
    if (!buffer || buffer[0] != kMark[0] || buffer[1] != kMark[1] || (buffer[2] | buffer[3] << 8) != int(count))
        return false;
    // Check every group before taking any, so that a foreign buffer changes nothing.
    std::vector<const uint8_t*> data(count);
    const uint8_t* p = buffer + kHeaderSize;
    for (size_t g = 0; g < count; ++g) {
        const size_t n = model.Bytes(g).size();
        if (p[0] != static_cast<uint8_t>(g) || p[1] != n || Address(p + 2) != model.Description().groups[g].address)
            return false;
        data[g] = p + kGroupHeaderSize;
        // Steps over the data and the mask; the mask is not read back.
        p += kGroupHeaderSize + 2 * n;
    }
    for (size_t g = 0; g < count; ++g) model.SetBytes(g, data[g]);
    return true;
}

}  // namespace pagewell
