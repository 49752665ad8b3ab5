#pragma once
// The buffer GSOWSend takes: the 16-bit little-endian count, the pattern
// bytes, zeros to the buffer's full size.

#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/KVBridgeBoard.h"

class KVSingleWirePattern {
public:
    KVSingleWirePattern(uint16_t count, const uint8_t* bytes, size_t length)
        : m_buffer(KV_GSOW_PATTERN_BUFFER_SIZE, 0) {
        m_buffer[0] = static_cast<uint8_t>(count);
        m_buffer[1] = static_cast<uint8_t>(count >> 8);
        std::memcpy(m_buffer.data() + 2, bytes, length);
    }
    void* Buffer() { return m_buffer.data(); }

private:
    std::vector<uint8_t> m_buffer;
};
