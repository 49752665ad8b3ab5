#pragma once
// The control of one field: a hexadecimal or decimal edit, a check box or a
// list of named values. A change the operator makes goes to the model at
// once; the control follows the model when other controls change it.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "pagewell/PageModel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pagewell {

class CFieldEditor : public QObject {
public:
    CFieldEditor(PageModel& model, size_t group, size_t field, QWidget* parent);

    QWidget* Control() const { return m_control; }
    void Refresh();

private:
    const FieldDescription& Field() const;
    void Apply(uint32_t value);
    void TakeText(const QString& text);
    QString ValueText(uint32_t value) const;
    void FillList(uint32_t value);

    PageModel& m_model;
    size_t m_group;
    size_t m_field;
    bool m_applying = false;
    QWidget* m_control = nullptr;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_check = nullptr;
    QComboBox* m_list = nullptr;
};

}  // namespace pagewell
