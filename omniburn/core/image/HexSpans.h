#pragma once
// Intel HEX records checked as a load checks its blocks (the clash rule)
// while only their addresses are kept: 8 bytes a record instead of the 64
// of a block record with its bytes. For what reads a large HEX file without
// holding its image: `info`'s description, the HEX to HEX conversion.

#include <cstdint>
#include <vector>

#include "omniburn/core/image/BlockIndex.h"
#include "omniburn/core/image/IntelHexReader.h"

class HexSpanSink : public HexRecordSink {
public:
    // `next` (null: none) gets every record that passed the check.
    explicit HexSpanSink(HexRecordSink* next = nullptr) : m_next(next) {}

    int Data(uint32_t start, const uint8_t* bytes, size_t count) override;
    // Room for the records the rest of the file will bring, as estimated from what came so far.
    void Progress(uint64_t done, uint64_t total) override;

    // The records' addresses, in file order: the blocks a load would make.
    const std::vector<KVBlockSpan>& Spans() const { return m_spans; }

private:
    HexRecordSink* m_next;
    std::vector<KVBlockSpan> m_spans;
    SpanIndex m_index{m_spans};
};
