/*
 * Shows stored checksums and CRCs in two rows of read-only edits, one filled from the loaded
 * program file and one from the chip. Showing the page or moving the focus into it queues one
 * deferred refresh, which reads the file first and then the chip. Both rows use the same field
 * reader and differ only in the callback that fetches the bytes.
 */
#include "plugins/mtpwright/InfoDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "plugins/frame/ProgramFileRead.h"
#include "plugins/mtpwright/MtpProgram.h"

using namespace mtp4631;

namespace {

// The page's 309 x 178 dialog units at the default font.
constexpr int PAGE_WIDTH = 309 * 7 / 4;
constexpr int PAGE_HEIGHT = 178 * 19 / 10;

constexpr size_t FILE_EDITS = 0;
constexpr size_t CHIP_EDITS = INFO_FIELDS.size();

// Columns "Main" and "Info", each with "Checksum" and "CRC8", over one row of edits.
QGroupBox* FieldGroup(const QString& title, QLineEdit** edits, const char* namePrefix) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Main")), 0, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Info")), 0, 2, 1, 2, Qt::AlignHCenter);
    for (size_t i = 0; i < INFO_FIELDS.size(); ++i) {
        const int column = static_cast<int>(i);
        grid->addWidget(new QLabel(INFO_FIELDS[i].bytes == 1 ? QStringLiteral("CRC8") : QStringLiteral("Checksum")),
                        1, column, Qt::AlignHCenter);
        auto* edit = new QLineEdit;
        edit->setReadOnly(true);
        edit->setObjectName(QString::fromLatin1(namePrefix) + QString::fromLatin1(INFO_FIELDS[i].name));
        grid->addWidget(edit, 2, column);
        // Qt's parent chain owns the edit; the array only borrows it for later setText calls.
        edits[i] = edit;
    }
    return group;
}

}  // namespace

CKV4631InfoDlg::CKV4631InfoDlg(IKVMemProgramManager* manager, CKV4631MtpProgram* program, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_program(program) {
    setWindowTitle(QStringLiteral("Info"));
    setFocusPolicy(Qt::StrongFocus);
    resize(PAGE_WIDTH, PAGE_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FieldGroup(QStringLiteral("File"), &m_edits[FILE_EDITS], "file"));
    layout->addWidget(FieldGroup(QStringLiteral("Chip"), &m_edits[CHIP_EDITS], "chip"));
    layout->addStretch();
    // The signal reports focus changes of the whole application, so the handler has to filter;
    // with this page as receiver, the connection ends with it.
    connect(qApp, &QApplication::focusChanged, this, &CKV4631InfoDlg::FocusChanged);
}

void CKV4631InfoDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RequestRefresh();
}

void CKV4631InfoDlg::FocusChanged(QWidget* before, QWidget* now) {
    const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (inside(now) && !inside(before)) RequestRefresh();
}

void CKV4631InfoDlg::RequestRefresh() {
    if (m_refreshPending) return;
    m_refreshPending = true;
    // A zero timer fires once control is back in the event loop, so requests made until then find
    // the flag set. With this page as context, its destruction cancels the call.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the reads, so that a request arriving during them still queues a refresh.
        m_refreshPending = false;
        Refresh();
    });
}

void CKV4631InfoDlg::Refresh() {
    if (ProgramFile* file = m_manager ? m_manager->GetProgramFile() : nullptr)
        Show(FILE_EDITS, ReadInfoFields([file](uint32_t address, uint32_t count, uint8_t* bytes) {
                 return KVProgramFileRead(file, address, count, bytes, KV_PF_READ_BOARD_CODES);
             }));
    RefreshChip();
}

// An operation owns the chip: the page neither waits for it nor
// interleaves its transfers with the operation's.
void CKV4631InfoDlg::RefreshChip() {
    if (!m_program || !m_program->IsReady()) return;
    auto lock = m_program->TryLockForPage();
    if (!lock.owns_lock()) return;
    // The lock is held across all four reads, so no operation can slip in between two fields. Each
    // read makes its own MTP mode entry through ReadChip.
    Show(CHIP_EDITS, ReadInfoFields([this](uint32_t address, uint32_t count, uint8_t* bytes) {
             return m_program->ReadChip(address, count, bytes);
         }));
}

void CKV4631InfoDlg::Show(size_t first, const InfoFieldTexts& texts) {
    // An empty text from a failed read blanks its edit; a row for which Show is not called keeps
    // its text.
    for (size_t i = 0; i < texts.size(); ++i) m_edits[first + i]->setText(QString::fromStdString(texts[i]));
}
