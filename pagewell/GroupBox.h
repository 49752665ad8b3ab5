#pragma once
// One register group on a page: its fields as controls beside its bytes in
// hexadecimal, both kept in step through the page model.

#include <QGroupBox>

#include <vector>

#include "pagewell/PageModel.h"

namespace pagewell {

class CFieldEditor;
class CHexBytes;

class CGroupBox : public QGroupBox {
public:
    CGroupBox(PageModel& model, size_t group, QWidget* parent);
    void Refresh();

private:
    std::vector<CFieldEditor*> m_fields;
    CHexBytes* m_bytes = nullptr;
};

}  // namespace pagewell
