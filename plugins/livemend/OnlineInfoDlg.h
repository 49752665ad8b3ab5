#pragma once
// Livemend's "Info" page: the firmware's checksum word (0x3FF8) and CRC-8
// byte (0x3FFC) as the loaded program file holds them and as the chip
// holds them, read again whenever the page is shown or gains the focus.
// While an operation uses the chip the chip's values keep their last text.

#include <QWidget>

class CKV4631OnlineUpdate;
class IKVMemProgramManager;
class QLineEdit;

class CKV4631InfoDlg : public QWidget {
public:
    CKV4631InfoDlg(IKVMemProgramManager* manager, CKV4631OnlineUpdate* program, QWidget* parent = nullptr);

    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void RefreshFile();
    void RefreshChip();

    IKVMemProgramManager* m_manager;
    CKV4631OnlineUpdate* m_program;
    QLineEdit* m_fileChecksum;
    QLineEdit* m_fileCrc8;
    QLineEdit* m_chipChecksum;
    QLineEdit* m_chipCrc8;
};
