/*
 * Fills two read-only fields with the same CRC word, one from the program file and one from the
 * chip. The word's address and the block setting are read from the product's ini file once, in the
 * constructor. Show and focus events both lead to Refresh, which reads the file first and then has
 * RefreshChip take the program's lock, choose the OTP block and read the chip.
 */
#include "plugins/fusemill/ChipInfoDlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "plugins/frame/ProgramFileRead.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

namespace {

constexpr const char* NO_VALUE = "--";

// A dialog unit of the page's template, in pixels at the default font.
constexpr int PageWidth = 335 * 7 / 4;
// Multiplying before dividing keeps the fraction of the scale: 335 * 7 / 4 gives 586 and 226 * 19
// / 10 gives 429, whereas 7 / 4 on its own would be cut to 1.
constexpr int PageHeight = 226 * 19 / 10;

QLineEdit* AddGroup(QVBoxLayout* layout, const QString& title, const QString& objectName) {
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    auto* edit = new QLineEdit(NO_VALUE);
    edit->setReadOnly(true);
    edit->setObjectName(objectName);
    form->addRow(QStringLiteral("CRC32"), edit);
    layout->addWidget(group);
    return edit;
}

// The bytes 0x78, 0x56, 0x34, 0x12 are shown as 0x12345678.
QString WordText(const uint8_t bytes[4]) {
    return QString::asprintf("0x%08X", ac912x::WordOf(bytes));
}

}  // namespace

CKVChipInfoDlg::CKVChipInfoDlg(IKVMemProgramManager* manager, const std::wstring& productIniPath,
                               CKVACDCOTPProgram* program, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_program(program) {
    setWindowTitle(QStringLiteral("Info"));
    setFocusPolicy(Qt::StrongFocus);
    resize(PageWidth, PageHeight);
    auto* layout = new QVBoxLayout(this);
    m_fileCrc = AddGroup(layout, QStringLiteral("File"), QStringLiteral("fileCrc32"));
    m_chipCrc = AddGroup(layout, QStringLiteral("Chip"), QStringLiteral("chipCrc32"));
    layout->addStretch();

    m_profile.SetFileName(productIniPath.c_str(), 1);
    m_crc32ByteAddr = static_cast<uint32_t>(m_profile.GetInt(L"MemoryMap", L"CRC32ByteAddr", 0));
    // A missing entry reads as -1, which makes RefreshChip choose the block by a blank test.
    m_block = m_profile.GetInt(L"Config", L"Block", -1);
}

void CKVChipInfoDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void CKVChipInfoDlg::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    Refresh();
}

void CKVChipInfoDlg::Refresh() {
    // The placeholder goes in first, so that a missing file or a failed read does not leave an old
    // value standing.
    m_fileCrc->setText(NO_VALUE);
    ProgramFile* file = m_manager ? m_manager->GetProgramFile() : nullptr;
    uint8_t bytes[4];
    if (file && KVProgramFileRead(file, m_crc32ByteAddr, 4, bytes, KV_PF_READ_BOARD_CODES) == 0) m_fileCrc->setText(WordText(bytes));
    RefreshChip();
}

void CKVChipInfoDlg::RefreshChip() {
    // An operation owns the chip: no waiting, no interleaved transfers.
    auto lock = m_program->TryLockForPage();
    if (!lock.owns_lock()) return;
    m_chipCrc->setText(NO_VALUE);
    if (!m_program->IsReady()) return;
    uint32_t offset = 0;
    if (m_block < 0) {
        if (!m_program->Settings().BlankLengthValid()) return;
        // A blank block 1 leaves the offset at 0 and block 0 is read; with block 1 in use, a word
        // at 0x1F00 is read from 0x3F00.
        if (m_program->BlankTestBlockOne() != 0) offset = ac912x::BLOCK_BYTES;
    }
    uint8_t bytes[4];
    if (m_program->ReadChip(offset + m_crc32ByteAddr, 4, bytes) == 0) m_chipCrc->setText(WordText(bytes));
}
