#pragma once
// One register-mapping page and the page library it came from. Each page
// loads the library for itself, and its manager destroys the page through
// the library before releasing it.

#include <string>

#include "shared/common/DynamicLibrary.h"
#include "shared/KVRegMappingPage.h"

class CKVGCUInterface;
class QWidget;

class CPageManager {
public:
    CPageManager() = default;
    virtual ~CPageManager();
    CPageManager(const CPageManager&) = delete;
    CPageManager& operator=(const CPageManager&) = delete;

    // Loads the library, looks up "CreatePage" and "DestoryPage" and makes
    // the page from its profile. False, with nothing kept and Error() saying
    // why, when any of it fails.
    bool Create(const std::string& libraryPath, CKVGCUInterface* host, const std::wstring& profilePath);

    // The page's interface from the page query; null for a page that does not answer.
    IKVRegMappingPage* Interface() const;

    QWidget* Page() const { return m_page; }
    const std::string& Error() const { return m_error; }

private:
    KVDynamicLibrary m_library;
    PFN_DestoryPage m_destroy = nullptr;
    QWidget* m_page = nullptr;
    std::string m_error;
};
