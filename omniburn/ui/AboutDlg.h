#pragma once
// The About box: the program's icon, name and version ("%X.%X.%X" of the
// packed file version).

#include <QDialog>
#include <QLabel>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The version text the box shows for a packed file version.
    static QString VersionText(uint32_t packed);

    QLabel* VersionLabel() const { return m_version; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_version;
};
