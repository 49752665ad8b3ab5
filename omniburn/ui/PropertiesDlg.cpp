/*
 * Lets the operator pick a workspace folder from a remembered list and stores that list; the
 * running program is not switched over. The constructor fills the combo from KVWorkspaceList, and
 * Browse puts a chosen folder into its edit field. OK moves the name to the front and saves, so
 * the next dialog opens with it selected. An application-wide event filter keeps Enter and Escape
 * from ending the dialog by accident.
 */
#include "omniburn/ui/PropertiesDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

#include "omniburn/ui/DialogUnits.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/PushButton.h"
#include "omniburn/ui/ScreenFit.h"
#include "omniburn/ui/WorkspaceList.h"

CKVPropertiesDlg::CKVPropertiesDlg(QWidget* parent, const QString& inUse)
    : QDialog(parent),
      m_combo(new QComboBox(this)),
      m_browse(new CKVPushButton(QStringLiteral("&Browse..."), this)),
      m_openDirectory(new CKVPushButton(QStringLiteral("Open &Directory"), this)),
      m_ok(new CKVPushButton(QStringLiteral("OK"), this)),
      m_cancel(new CKVPushButton(QStringLiteral("Cancel"), this)),
      m_inUse(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Properties"));
    resize(KVDialogUnits(441, 106));

    m_combo->setEditable(true);
    // Typed text stays out of the items, and so out of what Save writes, until accept inserts it.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Buttons in a QDialog are auto-default otherwise, and Enter in the combo could press one.
    for (QPushButton* button : {m_browse, m_openDirectory, m_ok, m_cancel}) button->setAutoDefault(false);

    auto* label = new QLabel(QStringLiteral("&Workspace"), this);
    label->setBuddy(m_combo);
    m_inUse->setTextFormat(Qt::PlainText);
    m_inUse->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_inUse->setText(inUse.isEmpty() ? QString() : QStringLiteral("In use: ") + inUse);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_combo, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(m_inUse, 1, 1);
    grid->addWidget(m_openDirectory, 1, 2);
    grid->setRowStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);

    connect(m_browse, &QPushButton::clicked, this, &CKVPropertiesDlg::OnBrowse);
    connect(m_openDirectory, &QPushButton::clicked, this, &CKVPropertiesDlg::OnOpenDirectory);
    connect(m_ok, &QPushButton::clicked, this, &CKVPropertiesDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CKVPropertiesDlg::reject);

    m_combo->addItems(KVWorkspaceList::Load());
    m_combo->setCurrentIndex(m_combo->count() > 0 ? 0 : -1);
    // Nothing remembered yet: the folder in use is where a change starts from.
    if (m_combo->count() == 0) m_combo->setEditText(inUse);
    m_currentPath = m_combo->currentText();
    connect(m_combo, &QComboBox::editTextChanged, this, [this] { UpdateOpenDirectory(); });
    // The signal was connected after the combo was filled, so the button's first state has to be
    // set by hand.
    UpdateOpenDirectory();

    // Keys reach the focused child first; the application filter sees them before it.
    qApp->installEventFilter(this);
}

void CKVPropertiesDlg::OnBrowse() {
    QFileDialog browser(this, QStringLiteral("Select Workspabe Directory"), m_currentPath);
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    if (browser.exec() != QDialog::Accepted || browser.selectedFiles().isEmpty()) return;
    m_currentPath = browser.selectedFiles().constFirst();
    // Changing the edit text also emits editTextChanged, which updates the Open Directory button.
    m_combo->setEditText(m_currentPath);
}

// Blank text such as "  " disables the button; whether the folder exists is checked only on the
// click.
void CKVPropertiesDlg::UpdateOpenDirectory() {
    // No folder named, nothing to open.
    m_openDirectory->setEnabled(!m_combo->currentText().trimmed().isEmpty());
}

void CKVPropertiesDlg::OnOpenDirectory() {
    m_currentPath = m_combo->currentText();
    if (!QFileInfo(m_currentPath).isDir()) {
        KVShowMessage(this, QStringLiteral("Can't open the directory \"%1\": it does not exist").arg(m_currentPath),
                      MessageIcon::Warning);
        return;
    }
    // fromLocalFile keeps characters such as # or % part of the path, where parsing it as a URL
    // would give them a meaning.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_currentPath));
}

void CKVPropertiesDlg::Save() {
    QStringList items;
    for (int i = 0; i < m_combo->count(); ++i) items << m_combo->itemText(i);
    KVWorkspaceList::Save(items);
}

void CKVPropertiesDlg::accept() {
    // Read before the list changes, because removing the current item alters the edit text.
    m_currentPath = m_combo->currentText();
    // Folder names differ by letter case on Linux: only the same name moves up.
    const int existing = m_combo->findText(m_currentPath, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Removing before inserting avoids a duplicate: with A, B, C and C chosen, existing is 2 and
    // the list becomes C, A, B. A new D gives -1, removes nothing and yields D, A, B, C.
    if (existing >= 0) m_combo->removeItem(existing);
    m_combo->insertItem(0, m_currentPath);
    m_combo->setCurrentIndex(0);
    Save();
    KVShowMessage(this, QStringLiteral("The change weill become effective after restarting the program"));
    QDialog::accept();
}

// Stores the items in their present order; a name only typed is not among them.
void CKVPropertiesDlg::closeEvent(QCloseEvent* event) {
    Save();
    QDialog::closeEvent(event);
}

bool CKVPropertiesDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        // Key events also pass here on their way to the QWindow, which is no QWidget: the cast
        // gives null and they go on to the focused widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter still presses a button that has the focus: that is the
        // operator's own choice, not the dialog's default.
        const bool swallowed = key == Qt::Key_Escape || (enter && !qobject_cast<QAbstractButton*>(widget));
        // The window test limits this to the dialog's own widgets, so Escape and Enter still work
        // in the file chooser, a message box or the combo's popup, each a window of its own.
        if (swallowed && widget && widget->window() == this) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CKVPropertiesDlg::showEvent(QShowEvent* event) {
    // The base handler may place the dialog over its parent, so the fit has to follow it.
    QDialog::showEvent(event);
    KVFitToScreen(this);
}
