#pragma once
// A register-mapping page: the window CreatePage hands to the host. It
// shows the groups of its page profile and exchanges their bytes with the
// host through IKVRegMappingPage, which it gives out on the page query.

#include <QWidget>

#include <vector>

#include "pagewell/PageModel.h"
#include "pagewell/PageProfile.h"
#include "shared/KVRegMappingPage.h"

class CKVGCUInterface;

namespace pagewell {

class CGroupBox;

class CPageWindow : public QWidget, public IKVRegMappingPage {
public:
    CPageWindow(CKVGCUInterface* host, PageDescription description);

    int GetPageData(STPageData* page) override;
    int SetPageData(STPageData* page) override;
    int Reserved(STPageData* page) override;
    int ReleasePageData(STPageData* page) override;

protected:
    bool event(QEvent* event) override;

private:
    void Build();

    const PageDescription m_description;
    PageModel m_model;
    std::vector<CGroupBox*> m_groups;
};

}  // namespace pagewell
