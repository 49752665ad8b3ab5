#pragma once
// The Properties dialog: picks the workspace folder from the remembered list
// (KVWorkspaceList) or a folder browser, opens a folder in the file manager,
// and keeps the list most recent first. Neither Escape nor Enter closes it.

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QString>

class CKVPropertiesDlg : public QDialog {
public:
    explicit CKVPropertiesDlg(QWidget* parent = nullptr);

    QComboBox* WorkspaceCombo() const { return m_combo; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OpenDirectoryButton() const { return m_openDirectory; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    const QString& CurrentPath() const { return m_currentPath; }

    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnBrowse();
    void OnOpenDirectory();
    void Save();

    QComboBox* m_combo;
    QPushButton* m_browse;
    QPushButton* m_openDirectory;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QString m_currentPath;
};
