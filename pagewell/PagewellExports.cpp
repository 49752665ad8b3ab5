// The two exports the file editor looks up. Nothing thrown inside crosses
// them: a page that cannot be made is a null page.

#include <QApplication>
#include <QPointer>

#include <type_traits>
#include <vector>

#include "pagewell/PageWindow.h"
#include "shared/KVGCUInterface.h"
#include "shared/KVRegMappingPage.h"

namespace {

// The pages this library made and not yet destroyed; a page its parent has
// already deleted reads as null here.
std::vector<QPointer<QWidget>>& Pages() {
    static std::vector<QPointer<QWidget>> pages;
    return pages;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) QWidget* CreatePage(CKVGCUInterface* host,
                                                                      const wchar_t* profilePath) {
    if (!host || !profilePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    try {
        pagewell::PageDescription description;
        if (!pagewell::ReadPageProfile(profilePath, description)) return nullptr;
        auto* page = new pagewell::CPageWindow(host, std::move(description));
        Pages().emplace_back(page);
        return page;
    } catch (...) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) void DestoryPage(QWidget* page) {
    // Only a live page of this library is deleted; anything else is ignored.
    std::vector<QPointer<QWidget>>& pages = Pages();
    std::erase_if(pages, [](const QPointer<QWidget>& p) { return p.isNull(); });
    for (auto it = pages.begin(); page && it != pages.end(); ++it) {
        if (*it == page) {
            pages.erase(it);
            delete page;
            return;
        }
    }
}

static_assert(std::is_same_v<decltype(&CreatePage), PFN_CreatePage>);
static_assert(std::is_same_v<decltype(&DestoryPage), PFN_DestoryPage>);
