#pragma once
// Mtpwright's "Info" page: the checksum word and CRC-8 byte of the Main and
// the Info area, as the loaded program file holds them and as the chip
// holds them, read again whenever the page is shown or gains the focus.

#include <QWidget>

#include <array>

#include "plugins/mtpwright/InfoFields.h"

class CKV4631MtpProgram;
class IKVMemProgramManager;
class QLineEdit;

class CKV4631InfoDlg : public QWidget {
public:
    CKV4631InfoDlg(IKVMemProgramManager* manager, CKV4631MtpProgram* program, QWidget* parent = nullptr);

    // Reads the file's values when a file is loaded and the chip's when the
    // plug-in is ready and no operation holds the chip; values not read
    // keep their last text.
    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FocusChanged(QWidget* before, QWidget* now);
    // A show and the focus that follows it ask once.
    void RequestRefresh();
    void RefreshChip();
    void Show(size_t first, const mtp4631::InfoFieldTexts& texts);

    IKVMemProgramManager* m_manager;
    CKV4631MtpProgram* m_program;
    // "File" Main checksum, Main CRC8, Info checksum, Info CRC8, then "Chip".
    std::array<QLineEdit*, 2 * mtp4631::INFO_FIELDS.size()> m_edits{};
    bool m_refreshPending = false;
};
