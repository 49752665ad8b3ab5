/*
 * Builds the box of one register group, with a form of field editors on the left and the byte grid
 * on the right. Both work on the same model and group index, and Refresh passes on to them. A
 * group of size 0 gets only a notice.
 */
#include "pagewell/GroupBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "pagewell/FieldEditor.h"
#include "pagewell/HexBytes.h"

namespace pagewell {

namespace {

// A group "G" of one byte at 0x1A reads "G  (0x1A, 1 byte)"; with size 0 the name stands alone, as
// there is no address range to show.
QString Caption(const GroupDescription& group) {
    QString caption = QString::fromStdWString(group.name);
    if (group.size == 0) return caption;
    return caption + QStringLiteral("  (0x%1, %2 %3)")
                         .arg(QString::number(group.address, 16).toUpper())
                         .arg(group.size)
                         .arg(group.size == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
}

}  // namespace

CGroupBox::CGroupBox(PageModel& model, size_t group, QWidget* parent) : QGroupBox(parent) {
    const GroupDescription& description = model.Description().groups[group];
    setTitle(Caption(description));
    setObjectName(QStringLiteral("Group%1").arg(group));
    auto* row = new QHBoxLayout(this);
    // Returning here leaves m_fields empty and m_bytes null, which is why Refresh checks m_bytes.
    if (description.size == 0) {
        row->addWidget(new QLabel(tr("This group is not in use: its profile section has a problem (above)."), this));
        return;
    }
    auto* form = new QFormLayout;
    for (size_t f = 0; f < description.fields.size(); ++f) {
        // The editor finds its field by this index, so f must be the position in the description.
        // The box is its parent and deletes it.
        auto* editor = new CFieldEditor(model, group, f, this);
        form->addRow(QString::fromStdWString(description.fields[f].name), editor->Control());
        m_fields.push_back(editor);
    }
    // Stretch 1 against 0 gives spare width to the form, while the byte grid keeps its own.
    row->addLayout(form, 1);
    m_bytes = new CHexBytes(model, group, this);
    row->addWidget(m_bytes, 0, Qt::AlignTop);
}

void CGroupBox::Refresh() {
    for (CFieldEditor* field : m_fields) field->Refresh();
    if (m_bytes) m_bytes->Refresh();
}

}  // namespace pagewell
