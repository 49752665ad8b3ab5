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

    // From now on allocations, whatever their size, come one after another
    // from one area of up to `most` bytes, so that bytes allocated in turn
    // are adjacent in memory (an image loaded record by record is then in
    // one piece); past it they go on as before. The area takes address
    // space, not memory: only the pages used are. False, changing nothing,
    // when it cannot be had.
    bool BeginSequence(size_t most);
    // Gives back the part of the area the sequence did not use.
    void EndSequence();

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
    static constexpr size_t kNone = SIZE_MAX;
    size_t m_sequence = kNone;  // the chunk of the sequence under way
};
