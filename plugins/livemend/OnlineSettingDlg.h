#pragma once
// Livemend's "Setting" page: the chip's ordinary slave address and its
// online-update address, kept in the product INI file. An edit that loses
// the focus is rewritten as "0x%02X" and stored; a text that is no address
// is refused: the edit gets back the address it had, nothing is stored,
// and the page says why. Enter and Escape do nothing, so that they neither
// close nor reset the page.

#include <QWidget>

#include <string>

#include "shared/common/PrivateProfile.h"

class QLineEdit;

class CKV4631OnlineSettingDlg : public QWidget {
public:
    explicit CKV4631OnlineSettingDlg(const std::wstring& productIniPath, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Field {
        QLineEdit* edit;
        const wchar_t* key;
        QString kept;  // what the edit showed last, stored or read
    };

    QLineEdit* AddField(class QFormLayout* form, const QString& label, const wchar_t* key, const wchar_t* shown,
                        const QString& objectName);
    void Store(Field& field);

    CPrivateProfile m_profile;
    Field m_fields[2] = {};
    class QLabel* m_note = nullptr;  // why the last text was refused
};
