/*
 * Edits two chip addresses, each a line edit tied to its INI key by an entry of m_fields. The
 * constructor fills the edits from the file. When an edit loses the focus, the event filter calls
 * Store, which either writes the address in one fixed form or puts the kept text back. The kept
 * text is therefore the fallback for the next refusal and has to follow each accepted change.
 */
#include "plugins/livemend/OnlineSettingDlg.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "plugins/frame/Format.h"
#include "plugins/livemend/OnlineSettings.h"
#include "shared/common/IniFile.h"
#include "shared/common/TextConvert.h"

using namespace livemend;

namespace {

// 309 x 178 dialog units at the default font.
constexpr int PAGE_WIDTH = 309 * 7 / 4;
constexpr int PAGE_HEIGHT = 178 * 19 / 10;
// The edits show what a 20-character read of the key gives.
constexpr size_t READ_BUFFER = 20;

// Qt offers a key as ShortcutOverride before it looks for a shortcut. Taking that event as well as
// the key press keeps these keys from setting off a shortcut elsewhere in the window.
bool SwallowedKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

CKV4631OnlineSettingDlg::CKV4631OnlineSettingDlg(const std::wstring& productIniPath, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Setting"));
    resize(PAGE_WIDTH, PAGE_HEIGHT);
    // Has to come before the AddField calls, which read from this file name.
    m_profile.SetFileName(productIniPath.c_str(), 1);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    // The note quotes what the user typed; as plain text, typed markup is shown and not rendered.
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #b00020"));
    layout->addWidget(m_note);
    layout->addStretch();
    QLineEdit* slave = AddField(form, QStringLiteral("SlaveAddress1"), SLAVE_ADDRESS_KEY, PAGE_SLAVE_ADDRESS_DEFAULT,
                                QStringLiteral("slaveAddress1"));
    // The text is kept as it was read, without being parsed, so a refused edit can return to a
    // text that is itself no address.
    m_fields[0] = {slave, SLAVE_ADDRESS_KEY, slave->text()};
    QLineEdit* online = AddField(form, QStringLiteral("OnlineUpdateAddress"), ONLINE_ADDRESS_KEY,
                                 PAGE_ONLINE_ADDRESS_DEFAULT, QStringLiteral("onlineAddress"));
    m_fields[1] = {online, ONLINE_ADDRESS_KEY, online->text()};
}

QLineEdit* CKV4631OnlineSettingDlg::AddField(QFormLayout* form, const QString& label, const wchar_t* key,
                                             const wchar_t* shown, const QString& objectName) {
    wchar_t text[READ_BUFFER];
    kvini::GetString(ADDRESS_SECTION, key, shown, text, READ_BUFFER, m_profile.FileName().c_str());
    auto* edit = new QLineEdit(ToQString(text));
    edit->setObjectName(objectName);
    // Focus changes are delivered to the edit and not to the page, so the page has to filter them.
    edit->installEventFilter(this);
    form->addRow(label, edit);
    return edit;
}

// Typing 34 stores and shows 0x22; typing 300 is refused and the kept text comes back.
void CKV4631OnlineSettingDlg::Store(Field& field) {
    const QString typed = field.edit->text();
    const std::optional<uint8_t> address = AddressFromPageText(typed.toStdWString());
    if (!address) {
        // One arg call with all three texts fills the places in a single pass, so a "%2" typed by
        // the user is not taken for a place to fill.
        m_note->setText(QStringLiteral("\"%1\" is not an address (0x00 to 0xFF, or 0 to 255): %2 stays %3")
                            .arg(typed, QString::fromWCharArray(field.key), field.kept));
        field.edit->setText(field.kept);
        return;
    }
    m_note->clear();
    const std::string text = KVFormat("0x%02X", *address);
    // A failed write is not reported: the edit still shows what was meant.
    m_profile.WriteString(ADDRESS_SECTION, field.key, KVToWide(text).c_str());
    field.kept = QString::fromStdString(text);
    field.edit->setText(field.kept);
}

bool CKV4631OnlineSettingDlg::eventFilter(QObject* watched, QEvent* event) {
    if (SwallowedKey(event)) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // A context menu only borrows the focus; the edit is not left.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            for (Field& field : m_fields)
                if (field.edit == watched) Store(field);
    }
    // The focus event still reaches the edit, which needs it for its own handling.
    return QWidget::eventFilter(watched, event);
}

// The filter covers only the two edits; this stops the same keys when they reach the page itself.
void CKV4631OnlineSettingDlg::keyPressEvent(QKeyEvent* event) {
    if (SwallowedKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
