/*
 * Creates the control that suits a field's display kind and keeps it in step with the page model.
 * The operator's changes go through Apply into the model, and Refresh brings the model's value
 * back into the control. Two guards stop the loop between them: m_applying makes Refresh do
 * nothing while this editor's own change is under way, and a signal blocker keeps Refresh from
 * looking like a change by the operator.
 */
#include "pagewell/FieldEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

namespace pagewell {

namespace {

// Rounds up to whole digits: a field of 10 bits needs (10 + 3) / 4 = 3, one of 8 bits needs 2.
int HexDigits(uint32_t width) { return int((width + 3) / 4); }

}  // namespace

CFieldEditor::CFieldEditor(PageModel& model, size_t group, size_t field, QWidget* parent)
    : QObject(parent), m_model(model), m_group(group), m_field(field) {
    const FieldDescription& f = Field();
    const QString name = QString::fromStdWString(f.name);
    switch (f.display) {
    case FieldDisplay::Hex:
    case FieldDisplay::Decimal: {
        m_edit = new QLineEdit(parent);
        // The pattern limits only the characters and their number. A 10-bit field accepts "FFF"
        // here, and TakeText then holds it against the field's maximum.
        const QString pattern = f.display == FieldDisplay::Hex
                                    ? QStringLiteral("(0[xX])?[0-9A-Fa-f]{1,%1}").arg(HexDigits(f.Width()))
                                    : QStringLiteral("[0-9]{1,10}");
        m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), m_edit));
        // Every acceptable keystroke reaches the model, so nothing typed is
        // lost when the window closes while the edit still has the focus.
        connect(m_edit, &QLineEdit::textEdited, this, &CFieldEditor::TakeText);
        // Leaving the edit rewrites it from the model: "0x5" in an 8-bit field becomes "0x05", and
        // a text the model did not take gives way to the value it holds.
        connect(m_edit, &QLineEdit::editingFinished, this, &CFieldEditor::Refresh);
        m_control = m_edit;
        break;
    }
    case FieldDisplay::Check:
        m_check = new QCheckBox(parent);
        // toggled also fires when code sets the box, so the blocker in Refresh is what keeps a
        // refresh from writing to the model.
        connect(m_check, &QCheckBox::toggled, this, [this](bool on) { Apply(on ? 1 : 0); });
        m_control = m_check;
        break;
    case FieldDisplay::List:
        m_list = new QComboBox(parent);
        // activated fires only on the operator's choice. The value comes from the item's data, not
        // its position, because FillList may add an item the description does not have.
        connect(m_list, &QComboBox::activated, this,
                [this](int index) { Apply(m_list->itemData(index).toUInt()); });
        m_control = m_list;
        break;
    }
    m_control->setObjectName(name);
    m_control->setToolTip(QStringLiteral("%1: byte %2, bits %3:%4").arg(name).arg(f.byte).arg(f.high).arg(f.low));
    Refresh();
}

const FieldDescription& CFieldEditor::Field() const {
    return m_model.Description().groups[m_group].fields[m_field];
}

// If the model's change leads back to Refresh, the flag makes it return at once, so the text is
// not reformatted under the operator's cursor.
void CFieldEditor::Apply(uint32_t value) {
    m_applying = true;
    m_model.SetFieldValue(m_group, m_field, value);
    m_applying = false;
}

void CFieldEditor::TakeText(const QString& text) {
    const bool hex = Field().display == FieldDisplay::Hex;
    QString digits = text;
    // A lone "0x" leaves no digits, the conversion fails and the model keeps its value.
    if (hex && digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
    bool ok = false;
    // Read as 64 bits, since ten decimal digits can exceed 32: 9999999999 is compared whole with
    // the maximum and not cut down first.
    const qulonglong value = digits.toULongLong(&ok, hex ? 16 : 10);
    if (ok && value <= Field().Maximum()) Apply(static_cast<uint32_t>(value));
}

// Hexadecimal values are padded to the field's full width, so 0x1F in a 10-bit field reads
// "0x01F". The prefix is added after toUpper to keep its x small.
QString CFieldEditor::ValueText(uint32_t value) const {
    if (Field().display == FieldDisplay::Hex)
        return QLatin1String("0x") +
               QString::number(value, 16).toUpper().rightJustified(HexDigits(Field().Width()), QLatin1Char('0'));
    return QString::number(value);
}

void CFieldEditor::FillList(uint32_t value) {
    m_list->clear();
    int current = -1;
    for (const NamedValue& named : Field().values) {
        // Where two names share a value, the first one is selected.
        if (named.value == value && current < 0) current = m_list->count();
        m_list->addItem(QString::fromStdWString(named.label), named.value);
    }
    // A value the list does not name is shown as it is, not replaced.
    if (current < 0) {
        current = m_list->count();
        m_list->addItem(QStringLiteral("%1 (not listed)").arg(value), value);
    }
    m_list->setCurrentIndex(current);
}

void CFieldEditor::Refresh() {
    if (m_applying) return;
    const uint32_t value = m_model.FieldValue(m_group, m_field);
    const QSignalBlocker blocker(m_control);
    if (m_edit) m_edit->setText(ValueText(value));
    if (m_check) m_check->setChecked(value != 0);
    if (m_list) FillList(value);
}

}  // namespace pagewell
