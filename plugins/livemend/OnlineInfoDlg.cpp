/*
 * Shows two firmware check values, once from the loaded file and once from the chip. The
 * constructor builds two like groups and keeps pointers to their four edits; being shown or
 * focused leads to Refresh, which fills the file's half and then the chip's. A file value that
 * cannot be read is blanked, whereas the chip's half is left untouched while the plugin is not
 * ready, is busy or is reading an ID.
 */
#include "plugins/livemend/OnlineInfoDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "plugins/frame/ProgramFileRead.h"
#include "plugins/livemend/OnlineChip.h"
#include "plugins/livemend/OnlineUpdate.h"

using namespace livemend;

namespace {

// 309 x 178 dialog units at the default font.
constexpr int PAGE_WIDTH = 309 * 7 / 4;
// Integer division truncates, so the page comes to 540 by 338 pixels.
constexpr int PAGE_HEIGHT = 178 * 19 / 10;

struct SValues {
    QLineEdit* checksum;
    QLineEdit* crc8;
};

// The edit is made without a parent; adding it to the grid gives it to the group box, which then
// owns it.
QLineEdit* ReadOnlyEdit(const QString& objectName) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setObjectName(objectName);
    return edit;
}

// A group with the column "Main" and the rows "Checksum" and "CRC8".
SValues AddGroup(QVBoxLayout* layout, const QString& title, const QString& prefix) {
    auto* group = new QGroupBox(title);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Main")), 0, 1);
    // The prefix keeps the object names of the two groups apart: "file" gives fileChecksum and
    // fileCrc8.
    SValues values{ReadOnlyEdit(prefix + QStringLiteral("Checksum")), ReadOnlyEdit(prefix + QStringLiteral("Crc8"))};
    grid->addWidget(new QLabel(QStringLiteral("Checksum")), 1, 0);
    grid->addWidget(values.checksum, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("CRC8")), 2, 0);
    grid->addWidget(values.crc8, 2, 1);
    layout->addWidget(group);
    return values;
}

uint32_t LittleEndianWord(const uint8_t bytes[4]) {
    // The bytes 78 56 34 12 give 0x12345678. Widening before the shift keeps a high top byte out
    // of the sign bit of an int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

QString ChecksumText(const uint8_t bytes[4]) { return QString::asprintf("0x%08X", LittleEndianWord(bytes)); }
QString Crc8Text(uint8_t byte) { return QString::asprintf("0x%02X", byte); }

}  // namespace

CKV4631InfoDlg::CKV4631InfoDlg(IKVMemProgramManager* manager, CKV4631OnlineUpdate* program, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_program(program) {
    setWindowTitle(QStringLiteral("Info"));
    // A plain QWidget takes no focus by default, and focusInEvent would then not follow a click or
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
    resize(PAGE_WIDTH, PAGE_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    const SValues file = AddGroup(layout, QStringLiteral("File"), QStringLiteral("file"));
    const SValues chip = AddGroup(layout, QStringLiteral("Chip"), QStringLiteral("chip"));
    layout->addStretch();
    m_fileChecksum = file.checksum;
    m_fileCrc8 = file.crc8;
    m_chipChecksum = chip.checksum;
    m_chipCrc8 = chip.crc8;
}

void CKV4631InfoDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void CKV4631InfoDlg::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    Refresh();
}

void CKV4631InfoDlg::Refresh() {
    RefreshFile();
    RefreshChip();
}

void CKV4631InfoDlg::RefreshFile() {
    // No file loaded: nothing to show, rather than the values of a file
    // that is gone.
    ProgramFile* file = m_manager ? m_manager->GetProgramFile() : nullptr;
    uint8_t checksum[4];
    uint8_t crc8;
    const bool haveChecksum = file && KVProgramFileRead(file, CHECKSUM_ADDRESS, 4, checksum, KV_PF_READ_HOST_CODES) == 0;
    const bool haveCrc8 = file && KVProgramFileRead(file, CRC8_ADDRESS, 1, &crc8, KV_PF_READ_HOST_CODES) == 0;
    // The buffers start uninitialised, so they are formatted only after a read that succeeded.
    m_fileChecksum->setText(haveChecksum ? ChecksumText(checksum) : QString());
    m_fileCrc8->setText(haveCrc8 ? Crc8Text(crc8) : QString());
}

void CKV4631InfoDlg::RefreshChip() {
    if (!m_program || !m_program->IsReady()) return;
    // An operation owns the chip: no waiting, no interleaved transfers.
    auto lock = m_program->TryLockForPage();
    // During an ID read the chip may be without power or still at its ordinary address, so the
    // page holds off even if it got the lock.
    if (!lock.owns_lock() || m_program->ReadingID()) return;
    uint8_t checksum[4];
    uint8_t crc8;
    const bool haveChecksum = m_program->ReadForPage(CHECKSUM_ADDRESS, 4, checksum) == 0;
    // The two reads stand alone: if one fails, only its own edit goes blank. 0x3FFC starts a word,
    // so this single-byte read passes FirmwareRange.
    const bool haveCrc8 = m_program->ReadForPage(CRC8_ADDRESS, 1, &crc8) == 0;
    m_chipChecksum->setText(haveChecksum ? ChecksumText(checksum) : QString());
    m_chipCrc8->setText(haveCrc8 ? Crc8Text(crc8) : QString());
}
