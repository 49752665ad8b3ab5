#pragma once
// A group's register bytes as a grid of two-digit hexadecimal edits, eight
// to a row, each row headed by the address of its first byte.

#include <QWidget>

#include <vector>

#include "pagewell/PageModel.h"

class QLineEdit;

namespace pagewell {

class CHexBytes : public QWidget {
public:
    CHexBytes(PageModel& model, size_t group, QWidget* parent);
    void Refresh();

private:
    void TakeText(size_t index, const QString& text);

    PageModel& m_model;
    size_t m_group;
    std::vector<QLineEdit*> m_edits;
    size_t m_applying = SIZE_MAX;  // the edit whose change is being applied
};

}  // namespace pagewell
