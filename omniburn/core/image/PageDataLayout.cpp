/*
 * Walks the variable-length group records of a page buffer and returns pointers into it, so the
 * groups last no longer than the buffer.
 */
#include "omniburn/core/image/PageDataLayout.h"

std::vector<PageGroup> KVPageGroups(uint8_t* buffer, int groupCount) {
    std::vector<PageGroup> groups;
    if (!buffer || groupCount < 1) return groups;
    groups.reserve(size_t(groupCount));
    size_t at = KV_PAGE_DATA_HEADER_SIZE;
    for (int k = 0; k < groupCount; ++k) {
        const uint8_t* record = buffer + at;
        PageGroup group;
        group.offset = at;
        group.size = record[1];
        group.address = uint32_t(record[2]) | uint32_t(record[3]) << 8 | uint32_t(record[4]) << 16 |
                        uint32_t(record[5]) << 24;
        group.data = buffer + at + KV_PAGE_GROUP_HEADER_SIZE;
        groups.push_back(group);
        // A size of 4 makes a record of 6 + 2 * 4 = 14 bytes, so the next group starts 14 bytes
        // on.
        at += KVPageGroupRecordSize(group.size);
    }
    return groups;
}
