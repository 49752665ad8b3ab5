#pragma once
// Fusemill's "Info" page: the firmware image's CRC-32 word as the loaded
// program file holds it and as the chip holds it, refreshed whenever the
// page is shown or gains the keyboard focus.

#include <QWidget>

#include <string>

#include "shared/common/PrivateProfile.h"

class CKVACDCOTPProgram;
class IKVMemProgramManager;
class QLineEdit;

class CKVChipInfoDlg : public QWidget {
public:
    CKVChipInfoDlg(IKVMemProgramManager* manager, const std::wstring& productIniPath, CKVACDCOTPProgram* program,
                   QWidget* parent = nullptr);

    // Reads both values again. While an operation uses the chip the chip's
    // value keeps its last text.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void RefreshChip();

    IKVMemProgramManager* m_manager;
    CKVACDCOTPProgram* m_program;
    CPrivateProfile m_profile;
    uint32_t m_crc32ByteAddr;
    int m_block;
    QLineEdit* m_fileCrc;
    QLineEdit* m_chipCrc;
};
