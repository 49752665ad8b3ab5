/*
 * Looks up the workspace's records server, starts a sender for it and asks that sender for its
 * status on a timer to update the label. Without a server the constructor returns early: m_sender
 * stays null and the timer is not started. Refresh uses m_sender without a check and relies on
 * that, while Wake can be called either way.
 */
#include "omniburn/ui/RecordsServerPane.h"

#include <cstdio>

#include "omniburn/recordserver/RecordsSender.h"
#include "omniburn/recordserver/ServerSetting.h"

namespace {

constexpr int kRefreshMs = 500;

}  // namespace

CKVRecordsServerPane::CKVRecordsServerPane(const std::string& recordsFile, const std::wstring& workspaceFolder,
                                           QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    std::optional<ServerAddress> server = KVRecordsServerOf(workspaceFolder);
    if (!server) {
        hide();
        return;
    }
    m_sender = std::make_unique<RecordsSender>(recordsFile, std::move(*server));
    m_sender->Start();
    setText(QStringLiteral("Server: ..."));
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    m_timer.start(kRefreshMs);
}

// Defined here because destroying the unique_ptr needs the full RecordsSender type, which the
// header only declares.
CKVRecordsServerPane::~CKVRecordsServerPane() = default;

void CKVRecordsServerPane::Wake() {
    if (m_sender) m_sender->Wake();
}

void CKVRecordsServerPane::Refresh() {
    const SenderStatus status = m_sender->Status();
    // Until the sender has counted a pass, the label keeps the "Server: ..." set by the
    // constructor.
    if (status.passes == 0) return;
    // A pending count below zero is a state of its own, shown as "not sent" without a number.
    QString text = status.pending == 0  ? QStringLiteral("Server: all sent")
                   : status.pending > 0 ? QStringLiteral("Server: %1 waiting").arg(status.pending)
                                        : QStringLiteral("Server: not sent");
    if (text != this->text()) setText(text);
    const bool failing = !status.error.empty();
    setStyleSheet(failing ? QStringLiteral("color: #c00000") : QString());
    setToolTip(QString::fromStdString(failing ? status.error : "Records server " + status.server));
    // Each new reason once, for the station's log.
    if (status.error != m_shownError) {
        if (failing) std::fprintf(stderr, "Omniburn: %s\n", status.error.c_str());
        m_shownError = status.error;
    }
}
