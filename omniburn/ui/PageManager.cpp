/*
 * Makes one page from a plug-in library and takes it down again. Create opens the library,
 * resolves both exports, then makes the page, undoing earlier steps on failure. Interface queries
 * the live page through a Qt event.
 */
#include "omniburn/ui/PageManager.h"

#include <QCoreApplication>
#include <QWidget>

#include "shared/KVPageQueryEvent.h"
#include "shared/common/TextConvert.h"

CPageManager::~CPageManager() {
    // The page's code lies in the library, so the page must go before the library closes.
    if (m_page && m_destroy) m_destroy(m_page);
    m_library.Close();
}

bool CPageManager::Create(const std::string& libraryPath, CKVGCUInterface* host, const std::wstring& profilePath) {
    if (!m_library.Open(libraryPath)) {
        m_error = "the page library cannot be loaded: " + m_library.Error();
        return false;
    }
    auto create = m_library.Function<PFN_CreatePage>(KV_EXPORT_CREATE_PAGE);
    m_destroy = m_library.Function<PFN_DestoryPage>(KV_EXPORT_DESTROY_PAGE);
    if (!create || !m_destroy) {
        // With both exports missing, the message names the create one.
        m_error = std::string("the page library ") + libraryPath + " has no export \"" +
                  (create ? KV_EXPORT_DESTROY_PAGE : KV_EXPORT_CREATE_PAGE) + "\"";
        m_destroy = nullptr;
        m_library.Close();
        return false;
    }
    m_page = create(host, profilePath.c_str());
    if (!m_page) {
        m_error = "the page library made no page from " + KVToNarrow(profilePath);
        m_destroy = nullptr;
        m_library.Close();
        return false;
    }
    return true;
}

IKVRegMappingPage* CPageManager::Interface() const {
    if (!m_page) return nullptr;
    IKVRegMappingPage* answer = nullptr;
    // sendEvent delivers before it returns, so the address of a local is enough.
    KVPageQueryEvent query(&answer);
    QCoreApplication::sendEvent(m_page, &query);
    return answer;
}
