#pragma once
// The status bar's pane for the line's records server: how many of the
// workspace's records wait for it ("Server: 12 waiting", red while the last
// try failed, the reason as its tooltip and once on standard error), or
// "Server: all sent". It owns the sender thread that sends them; hidden, and
// no thread, when the workspace names no server.

#include <QLabel>
#include <QTimer>

#include <memory>
#include <string>

class RecordsSender;

class CKVRecordsServerPane : public QLabel {
public:
    CKVRecordsServerPane(const std::string& recordsFile, const std::wstring& workspaceFolder, QWidget* parent = nullptr);
    ~CKVRecordsServerPane() override;

    // A record was written: the sender looks at once.
    void Wake();
    bool HasServer() const { return m_sender != nullptr; }

private:
    void Refresh();

    std::unique_ptr<RecordsSender> m_sender;
    QTimer m_timer;
    std::string m_shownError;
};
