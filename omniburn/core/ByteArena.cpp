#include "omniburn/core/ByteArena.h"

#include <utility>

namespace {

constexpr size_t kLargestChunk = 1 << 20;
// Larger requests get an allocation of their own, so a chunk never wastes
// more than this at its end.
constexpr size_t kLargestShared = kLargestChunk / 8;

}  // namespace

uint8_t* ByteArena::Allocate(size_t n) {
    if (n > kLargestShared) {
        std::unique_ptr<uint8_t[]> own(new uint8_t[n]);
        m_chunks.push_back(std::move(own));
        return m_chunks.back().get();
    }
    if (n > m_left || !m_next) {  // a block without bytes still gets a valid pointer
        while (m_nextChunkSize < n) m_nextChunkSize *= 2;
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[m_nextChunkSize]);
        m_chunks.push_back(std::move(chunk));
        m_next = m_chunks.back().get();
        m_left = m_nextChunkSize;
        if (m_nextChunkSize < kLargestChunk) m_nextChunkSize *= 2;
    }
    uint8_t* bytes = m_next;
    m_next += n;
    m_left -= n;
    return bytes;
}
