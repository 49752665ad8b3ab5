#pragma once
// Progress of one host operation over the steps it knows it has to make
// (bytes moved, words compared), reported through the host's SetProgress
// as the fraction done. A report goes out whenever a thousandth more is
// done and at the last step, so that long operations move the bar without
// a host call per word. Without a manager (a page's own read) nothing is
// reported.

#include <cstdint>

#include "shared/KVMemProgram.h"

class CKVOperationProgress {
public:
    CKVOperationProgress(IKVMemProgramManager* manager, uint64_t total) : m_manager(manager), m_total(total) {}

    void Advance(uint64_t steps = 1) {
        m_done += steps;
        if (!m_manager || !m_total) return;
        const uint64_t mille = m_done >= m_total ? 1000 : m_done * 1000 / m_total;
        if (mille == m_reported && m_done < m_total) return;
        m_reported = mille;
        m_manager->SetProgress(m_done >= m_total ? 1.0 : static_cast<double>(m_done) / static_cast<double>(m_total));
    }

private:
    IKVMemProgramManager* m_manager;
    uint64_t m_total;
    uint64_t m_done = 0;
    uint64_t m_reported = 0;
};
