#pragma once
// Progress of one operation over its whole byte range, reported to the host
// after every chunk; a range split over both areas moves the bar once from
// 0 to 1. Without a manager (a page's read) nothing is reported.

#include <cstdint>

#include "shared/KVMemProgram.h"

class CKVRangeProgress {
public:
    CKVRangeProgress(IKVMemProgramManager* manager, uint32_t total) : m_manager(manager), m_total(total) {}

    void Advance(uint32_t bytes) {
        m_done += bytes;
        if (m_manager && m_total) m_manager->SetProgress(static_cast<double>(m_done) / m_total);
    }

private:
    IKVMemProgramManager* m_manager;
    uint32_t m_total;
    uint32_t m_done = 0;
};
