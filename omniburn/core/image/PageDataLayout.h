#pragma once
// The register groups inside a page's exchange buffer (STPageData::data):
// 4 bytes of the page, then per group 1 byte of the page, size n, a 4-byte
// little-endian address, n data bytes and n bytes of the page. The host
// reads the sizes and addresses and reads or writes only the data bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

enum : size_t {
    KV_PAGE_DATA_HEADER_SIZE = 4,
    KV_PAGE_GROUP_HEADER_SIZE = 6,  // page byte, size, address
};

// One group of a page buffer, pointing into it.
struct PageGroup {
    size_t offset = 0;        // of the group record within the buffer
    uint32_t address = 0;     // chip address of the first data byte
    uint32_t size = 0;        // n
    uint8_t* data = nullptr;  // the n data bytes
};

// The first `groupCount` groups of `buffer` (none for a null buffer or a
// count below 1): group k starts at 4 + the sum of (6 + 2n) over the
// groups before it.
std::vector<PageGroup> KVPageGroups(uint8_t* buffer, int groupCount);

// The length of a group record holding n data bytes.
inline size_t KVPageGroupRecordSize(uint32_t size) { return KV_PAGE_GROUP_HEADER_SIZE + 2 * size_t(size); }
