/*
 * Lays out one edit for each byte of a group and keeps them in step with the page model. A typed
 * byte goes through TakeText into the model, and Refresh writes the model's bytes back into the
 * edits. While a change is being applied, m_applying holds the index of the edit it came from, and
 * Refresh leaves that one alone.
 */
#include "pagewell/HexBytes.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "omniburn/fonts/FixedFont.h"

namespace pagewell {

namespace {

constexpr int kBytesPerRow = 8;

QString ByteText(uint8_t value) { return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0')); }

}  // namespace

CHexBytes::CHexBytes(PageModel& model, size_t group, QWidget* parent)
    : QWidget(parent), m_model(model), m_group(group) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    const QFont fixed = KVFixedPitchFont();
    const uint32_t address = model.Description().groups[group].address;
    // The number of edits is fixed here, and Refresh reads one byte for each, so the group must
    // not become shorter while the widget lives.
    const size_t size = model.Bytes(group).size();
    const int width = QFontMetrics(fixed).horizontalAdvance(QStringLiteral("WW")) + 10;
    for (size_t i = 0; i < size; ++i) {
        // Byte 10 lands in row 1, column 2. Grid column 0 holds the address label, so the edit
        // goes to grid column 3.
        const int row = int(i / kBytesPerRow);
        const int column = int(i % kBytesPerRow);
        if (column == 0) {
            // The label is the address of the row's first byte: a group at 0x100 has rows
            // 0x00000100, 0x00000108 and so on.
            const QString rowAddress = QString::number(address + uint32_t(i), 16).toUpper();
            auto* label = new QLabel(QLatin1String("0x") + rowAddress.rightJustified(8, QLatin1Char('0')), this);
            label->setFont(fixed);
            grid->addWidget(label, row, 0);
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Group%1.Byte%2").arg(group).arg(i));
        edit->setFont(fixed);
        edit->setMaxLength(2);
        edit->setFixedWidth(width);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{1,2}")), edit));
        // i is captured by value, so each edit keeps its own index after the loop has moved on.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) { TakeText(i, text); });
        // Leaving the edit restores the two-digit form: "A" becomes "0A", and an emptied edit
        // shows the model's byte again.
        connect(edit, &QLineEdit::editingFinished, this, &CHexBytes::Refresh);
        grid->addWidget(edit, row, column + 1);
        m_edits.push_back(edit);
    }
    Refresh();
}

void CHexBytes::TakeText(size_t index, const QString& text) {
    bool ok = false;
    const uint32_t value = text.toUInt(&ok, 16);
    // An emptied edit is no number, so the byte in the model stays.
    if (!ok) return;
    // Without this a refresh during SetByte would turn a first typed "A" into "0A" and leave no
    // room for the second digit. Only this edit is skipped; SIZE_MAX afterwards matches no edit.
    m_applying = index;
    m_model.SetByte(m_group, index, static_cast<uint8_t>(value));
    m_applying = SIZE_MAX;
}

void CHexBytes::Refresh() {
    const std::vector<uint8_t>& bytes = m_model.Bytes(m_group);
    for (size_t i = 0; i < m_edits.size(); ++i) {
        if (i == m_applying) continue;
        const QSignalBlocker blocker(m_edits[i]);
        m_edits[i]->setText(ByteText(bytes[i]));
    }
}

}  // namespace pagewell
