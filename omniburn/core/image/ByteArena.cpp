#include "omniburn/core/image/ByteArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace {

constexpr size_t kHugePage = 2 << 20;
constexpr size_t kPage = 4096;
// Shared chunks stay below a huge page: a small file would pay for a whole one.
constexpr size_t kLargestChunk = 1 << 20;
// Larger requests get an allocation of their own, so a chunk never wastes
// more than this at its end.
constexpr size_t kLargestShared = kLargestChunk / 8;

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

void ByteArena::Release::operator()(uint8_t* bytes) const {
    if (mapped)
        munmap(bytes, mapped);
    else
        delete[] bytes;
}

ByteArena::Chunk ByteArena::NewChunk(size_t n) {
    if (n < kHugePage) return Chunk(new uint8_t[n > 0 ? n : 1], Release{});
    // Map a huge page more than needed and keep the part that starts on a
    // huge-page boundary; only whole huge pages are offered as such.
    const size_t mapped = RoundUp(n, kPage);
    void* area = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = uintptr_t(area), aligned = RoundUp(start, kHugePage);
    if (aligned > start) munmap(area, aligned - start);
    const uintptr_t end = aligned + mapped, areaEnd = start + mapped + kHugePage;
    if (areaEnd > end) munmap(reinterpret_cast<void*>(end), areaEnd - end);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(aligned);
    madvise(bytes, n / kHugePage * kHugePage, MADV_HUGEPAGE);
    return Chunk(bytes, Release{mapped});
}

bool ByteArena::BeginSequence(size_t most) {
    if (most <= kLargestShared) return false;
    const size_t mapped = RoundUp(most, kPage);
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) return false;
    try {
        m_chunks.push_back(Chunk(static_cast<uint8_t*>(area), Release{mapped}));
    } catch (...) {
        munmap(area, mapped);
        return false;
    }
    madvise(area, mapped, MADV_HUGEPAGE);
    m_sequence = m_chunks.size() - 1;
    m_next = static_cast<uint8_t*>(area);
    m_left = mapped;
    return true;
}

void ByteArena::EndSequence() {
    if (m_sequence == kNone) return;
    Chunk& chunk = m_chunks[m_sequence];
    const uintptr_t start = uintptr_t(chunk.get());
    // At least a page stays: a chunk that was mapped is unmapped.
    const uintptr_t used = std::max(RoundUp(uintptr_t(m_next) - start, kPage), kPage);
    size_t& mapped = chunk.get_deleter().mapped;
    if (used < mapped) {
        munmap(reinterpret_cast<void*>(start + used), mapped - used);
        mapped = used;
    }
    m_sequence = kNone;
    // The next allocation starts a chunk of its own.
    m_next = nullptr;
    m_left = 0;
}

uint8_t* ByteArena::Allocate(size_t n) {
    if (m_sequence != kNone && n <= m_left) {
        uint8_t* bytes = m_next;
        m_next += n;
        m_left -= n;
        return bytes;
    }
    if (m_sequence != kNone) EndSequence();
    if (n > kLargestShared) {
        m_chunks.push_back(NewChunk(n));
        return m_chunks.back().get();
    }
    if (n > m_left || !m_next) {  // a block without bytes still gets a valid pointer
        while (m_nextChunkSize < n) m_nextChunkSize *= 2;
        m_chunks.push_back(NewChunk(m_nextChunkSize));
        m_next = m_chunks.back().get();
        m_left = m_nextChunkSize;
        if (m_nextChunkSize < kLargestChunk) m_nextChunkSize *= 2;
    }
    uint8_t* bytes = m_next;
    m_next += n;
    m_left -= n;
    return bytes;
}
