#pragma once
// The program file as the chip sees it: runs of contiguous bytes in address
// order. Blocks that touch are merged into one run, however many records
// the file's format made of them, and gaps between blocks are kept, so that
// a HEX file, a .bin and a .qmf of the same bytes give the same image, and
// with it the same bus traffic and the same checks. Empty blocks add
// nothing.
//
// A run refers to the program file's own bytes wherever they lie in one
// piece in memory (a block of its own, or the records of a HEX file, which
// the host keeps one after another), and holds a copy only where they do
// not: an image made from a file is valid while the file is, which is for
// the operation that made it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/KVProgramFile.h"

// The bytes of a run, wherever they are kept.
class CKVImageBytes {
public:
    CKVImageBytes() = default;
    CKVImageBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const uint8_t* begin() const { return m_data; }
    const uint8_t* end() const { return m_data + m_size; }
    uint8_t operator[](size_t i) const { return m_data[i]; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

struct SKVImageRun {
    uint32_t start = 0;
    CKVImageBytes bytes;

    uint64_t End() const { return uint64_t(start) + bytes.size(); }
};

class CKVProgramImage {
public:
    CKVProgramImage() = default;
    // Moved, never copied: the runs may refer to the copies it holds.
    CKVProgramImage(CKVProgramImage&&) = default;
    CKVProgramImage& operator=(CKVProgramImage&&) = default;
    CKVProgramImage(const CKVProgramImage&) = delete;
    CKVProgramImage& operator=(const CKVProgramImage&) = delete;

    // The host's loaded program file. False, with the reason in `problem`,
    // for a handle that is not a program file, blocks that share an address
    // or reach beyond the 32-bit address space.
    static bool FromFile(const ProgramFile* file, CKVProgramImage& image, std::string& problem);
    // One block as the host hands it to ProgramBlock / VerifyBlock (its bytes, not a copy).
    static CKVProgramImage OfBlock(uint32_t start, uint32_t length, const uint8_t* data);

    const std::vector<SKVImageRun>& Runs() const { return m_runs; }
    bool Empty() const { return m_runs.empty(); }
    uint64_t Bytes() const;
    // The first address the image holds and one past its last (0, 0 when empty).
    uint32_t First() const { return m_runs.empty() ? 0 : m_runs.front().start; }
    uint64_t End() const { return m_runs.empty() ? 0 : m_runs.back().End(); }

    // Whether every address of [address, address + count) is in the image.
    bool Holds(uint64_t address, uint64_t count) const;
    // Copies those bytes; false (nothing copied) when one of them is not held.
    bool Read(uint64_t address, uint32_t count, uint8_t* destination) const;

private:
    const SKVImageRun* RunHolding(uint64_t address) const;

    // The run of blocks order[first, last), which touch one another.
    void AddRun(const ProgramFile* file, const std::vector<uint32_t>* order, size_t first, size_t last);

    std::vector<SKVImageRun> m_runs;  // ascending, neither touching nor overlapping
    std::vector<std::unique_ptr<uint8_t[]>> m_copies;  // the bytes of runs the file holds in pieces
};
