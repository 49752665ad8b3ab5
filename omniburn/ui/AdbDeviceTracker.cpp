#include "omniburn/ui/AdbDeviceTracker.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shared/common/AdbServer.h"

namespace {

// The window waits this long at most for a server that does not answer.
constexpr unsigned CONNECT_MS = 200;
constexpr unsigned REQUEST_MS = 1000;

}  // namespace

CKVAdbDeviceTracker::CKVAdbDeviceTracker(QObject* parent) : QObject(parent) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(RETRY_MS);
    connect(&m_retry, &QTimer::timeout, this, &CKVAdbDeviceTracker::Open);
}

CKVAdbDeviceTracker::~CKVAdbDeviceTracker() {
    // Not from inside its signal: the notifier goes at once.
    m_notifier.reset();
    Drop();
}

void CKVAdbDeviceTracker::Watch(const QString& serial) {
    Drop();
    m_serial = serial;
    m_seen = false;
    if (!m_serial.isEmpty()) Open();
}

void CKVAdbDeviceTracker::Open() {
    Drop();
    if (m_serial.isEmpty()) return;
    std::string error;
    // The server answers at once on the loopback; when it is not there, look again later.
    m_socket = KVConnectAdbServer(error, nullptr, CONNECT_MS);
    if (m_socket < 0 || !KVAdbRequest(m_socket, "host:track-devices", REQUEST_MS, error)) {
        Drop();
        m_retry.start();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CKVAdbDeviceTracker::Read);
}

void CKVAdbDeviceTracker::Drop() {
    m_retry.stop();
    // Dropped from inside its own signal as well: it goes once that has returned.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    m_pending.clear();
}

void CKVAdbDeviceTracker::Read() {
    char piece[4096];
    for (;;) {
        const ssize_t n = recv(m_socket, piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) {
            m_pending.append(piece, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The server went, and with it every shell on its devices.
        if (m_seen) {
            Gone();
        } else {
            Drop();
            m_retry.start();
        }
        return;
    }
    // Each list: its length in four hexadecimal digits, then "serial<TAB>state" lines.
    while (m_pending.size() >= 4) {
        const unsigned long length = std::strtoul(m_pending.substr(0, 4).c_str(), nullptr, 16);
        if (m_pending.size() < 4 + length) break;
        const std::string devices = m_pending.substr(4, length);
        m_pending.erase(0, 4 + length);
        Listed(devices);
        if (m_socket < 0) return;
    }
}

void CKVAdbDeviceTracker::Listed(const std::string& devices) {
    const std::string serial = m_serial.toStdString();
    bool usable = false;
    for (const auto& [listed, state] : KVParseAdbDeviceLines(devices))
        if (listed == serial && state == "device") usable = true;
    if (usable) m_seen = true;
    else if (m_seen) Gone();
}

void CKVAdbDeviceTracker::Gone() {
    const QString serial = m_serial;
    Watch(QString());
    emit DeviceGone(serial);
}
