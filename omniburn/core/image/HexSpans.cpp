#include "omniburn/core/image/HexSpans.h"

#include <algorithm>

int HexSpanSink::Data(uint32_t start, const uint8_t* bytes, size_t count) {
    if (const int clash = m_index.Check(nullptr, start, uint32_t(count))) return clash;
    m_spans.push_back({start, uint32_t(count)});
    try {
        m_index.Add(uint32_t(m_spans.size() - 1));
    } catch (...) {
        m_spans.pop_back();
        throw;
    }
    return m_next ? m_next->Data(start, bytes, count) : 0;
}

void HexSpanSink::Progress(uint64_t done, uint64_t total) {
    // A tenth more than expected, so that the array is moved seldom and never grows to twice what the file needs.
    if (done > 0 && !m_spans.empty()) {
        const double expected = double(m_spans.size()) * double(total) / double(done);
        if (expected > double(m_spans.capacity())) m_spans.reserve(size_t(expected * 1.1) + 16);
    }
    if (m_next) m_next->Progress(done, total);
}
