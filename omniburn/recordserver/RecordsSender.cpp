/*
 * Keeps one background thread that opens the records file, has a RecordsUploader make a pass over
 * it, publishes the outcome and sleeps until the next look. Two eventfds steer that thread: the
 * stop one is never read, so once signalled it stays readable and ends each later poll, while the
 * wake one is drained after a wait. The loop changes its own SenderStatus and copies it in under
 * the mutex, so Status does not wait for a pass.
 */
#include "omniburn/recordserver/RecordsSender.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "omniburn/recordserver/RecordsUploader.h"
#include "omniburn/records/RecordsStore.h"

namespace {

void Signal(int fd) {
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool Stopping(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

}  // namespace

RecordsSender::RecordsSender(std::string recordsFile, ServerAddress address, SenderTiming timing)
    : m_recordsFile(std::move(recordsFile)), m_address(std::move(address)), m_timing(timing) {
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_status.server = m_address.shown;
}

RecordsSender::~RecordsSender() {
    Stop();
    if (m_stopFd >= 0) close(m_stopFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void RecordsSender::Start() {
    if (m_thread.joinable() || m_stopFd < 0 || m_wakeFd < 0) return;
    m_thread = std::thread([this] { Run(); });
}

void RecordsSender::Stop() {
    if (!m_thread.joinable()) return;
    Signal(m_stopFd);
    m_thread.join();
}

void RecordsSender::Wake() {
    if (m_wakeFd >= 0) Signal(m_wakeFd);
}

SenderStatus RecordsSender::Status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void RecordsSender::Publish(const SenderStatus& status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

void RecordsSender::Sleep(std::chrono::milliseconds duration) {
    pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, static_cast<int>(duration.count()));
    // The read resets the counter, so several wakes before it cause one early look; left unread,
    // it would make later sleeps return at once.
    if (n > 0 && fds[1].revents) {
        uint64_t count = 0;
        while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
}

void RecordsSender::Run() {
    RecordsStore store;
    RecordsUploader uploader(m_address, m_stopFd);
    SenderStatus status = Status();
    std::chrono::milliseconds retry = m_timing.firstRetry;
    while (!Stopping(m_stopFd)) {
        bool ok = true;
        ++status.passes;
        // The file may not be there yet (no operation so far), or damaged: it is tried again each time.
        if (!store.IsOpen() && !store.Open(m_recordsFile, false)) {
            // A missing file counts as success with nothing pending and is looked at again at the
            // idle pace; other open failures back off.
            ok = store.Failure() == RecordsFailure::Missing;
            status.pending = ok ? 0 : -1;
            status.error = ok ? "" : store.Error();
        } else {
            const UploadPass pass = uploader.SendPending(store, false);
            if (pass.fileFailed) store.Close();
            ok = pass.ok;
            status.pending = pass.pending;
            status.sent += pass.sent;
            status.error = pass.error;
        }
        if (Stopping(m_stopFd)) break;
        Publish(status);
        if (ok) {
            retry = m_timing.firstRetry;
            Sleep(m_timing.idle);
        } else {
            Sleep(retry);
            // With the default timing the waits are 2, 4, 8, 16, 32 and then 60 seconds, since 64
            // exceeds the limit.
            retry = std::min(retry * 2, m_timing.lastRetry);
        }
    }
}
