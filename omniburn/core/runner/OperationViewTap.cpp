/*
 * Collects message texts between Start and Stop under a mutex, and passes each message on either
 * way.
 */
#include "omniburn/core/runner/OperationViewTap.h"

#include "shared/common/TextConvert.h"

void OperationViewTap::Start() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
    m_keeping = true;
}

std::vector<std::string> OperationViewTap::Stop() {
    std::lock_guard lock(m_mutex);
    m_keeping = false;
    return std::move(m_messages);
}

void OperationViewTap::ShowMessage(const std::wstring& text, MessageIcon icon) {
    {
        // Released before the view is called, so a box left open does not block Stop.
        std::lock_guard lock(m_mutex);
        if (m_keeping) m_messages.push_back(KVToNarrow(text));
    }
    m_view.ShowMessage(text, icon);
}
