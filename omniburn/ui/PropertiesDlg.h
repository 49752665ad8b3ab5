#pragma once
// The Properties dialog: picks the workspace folder from the remembered list
// (KVWorkspaceList) or a folder browser, opens a folder in the file manager,
// and keeps the list most recent first. Neither Escape nor Enter closes it;
// Enter presses only a button that has the focus.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>

class CKVPropertiesDlg : public QDialog {
public:
    // `inUse`: the workspace the window works on now, shown beside the list.
    explicit CKVPropertiesDlg(QWidget* parent = nullptr, const QString& inUse = QString());

    QComboBox* WorkspaceCombo() const { return m_combo; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OpenDirectoryButton() const { return m_openDirectory; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* InUseLabel() const { return m_inUse; }
    const QString& CurrentPath() const { return m_currentPath; }

    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnBrowse();
    void OnOpenDirectory();
    void Save();
    void UpdateOpenDirectory();

    QComboBox* m_combo;
    QPushButton* m_browse;
    QPushButton* m_openDirectory;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QLabel* m_inUse;
    QString m_currentPath;
};
