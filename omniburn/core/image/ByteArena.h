#pragma once
// Storage for the bytes of many blocks: a few large allocations instead of
// one per block (an Intel HEX file brings a million small ones), all freed
// together with the arena. Allocations of 2 MiB and more come straight from
// the kernel in huge pages where it offers them, so that filling them costs
// one page fault per 2 MiB instead of one per 4 KiB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ByteArena {
public:
    // n bytes, uninitialised, valid until the arena is destroyed. Throws
    // std::bad_alloc when memory runs out.
    uint8_t* Allocate(size_t n);

private:
    struct Release {
        size_t mapped = 0;  // bytes mapped from the kernel; 0 for new[]
        void operator()(uint8_t* bytes) const;
    };
    using Chunk = std::unique_ptr<uint8_t[], Release>;
    static Chunk NewChunk(size_t n);

    std::vector<Chunk> m_chunks;
    uint8_t* m_next = nullptr;
    size_t m_left = 0;
    size_t m_nextChunkSize = 4096;
};
