#pragma once
// Storage for the bytes of many blocks: a few large allocations instead of
// one per block (an Intel HEX file brings a million small ones), all freed
// together with the arena.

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
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    uint8_t* m_next = nullptr;
    size_t m_left = 0;
    size_t m_nextChunkSize = 4096;
};
