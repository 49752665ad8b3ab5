#pragma once
// The program file as the chip sees it: runs of contiguous bytes in address
// order. Blocks that touch are merged into one run, however many records
// the file's format made of them, and gaps between blocks are kept, so that
// a HEX file, a .bin and a .qmf of the same bytes give the same image, and
// with it the same bus traffic and the same checks. Empty blocks add
// nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "shared/KVProgramFile.h"

struct SKVImageRun {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;

    uint64_t End() const { return uint64_t(start) + bytes.size(); }
};

class CKVProgramImage {
public:
    CKVProgramImage() = default;

    // The host's loaded program file. False, with the reason in `problem`,
    // for a handle that is not a program file, blocks that share an address
    // or reach beyond the 32-bit address space.
    static bool FromFile(const ProgramFile* file, CKVProgramImage& image, std::string& problem);
    // One block as the host hands it to ProgramBlock / VerifyBlock.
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

    std::vector<SKVImageRun> m_runs;  // ascending, neither touching nor overlapping
};
