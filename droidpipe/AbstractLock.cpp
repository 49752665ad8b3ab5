#include "droidpipe/AbstractLock.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "droidpipe/SharedObjectFolder.h"

namespace droidpipe {

namespace {

// How often a waiter looks.
constexpr auto POLL = std::chrono::microseconds(200);
// Room for waiters asking who holds the lock; they never wait to be accepted.
constexpr int BACKLOG = 64;

// The socket address of the name in the abstract namespace; its length in `length`.
sockaddr_un Address(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// 64-bit FNV-1a, for names too long for a socket address.
std::string Hashed(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("droidpipe-") + digits;
}

std::string UserName(uid_t uid) {
    passwd entry{}, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

}  // namespace

CAbstractLock::CAbstractLock(const std::wstring& name) : m_name(SharedObjectPath(name)) {
    // sun_path holds 108 bytes, the leading NUL among them.
    if (m_name.size() > sizeof(sockaddr_un::sun_path) - 1) m_name = Hashed(m_name);
}

CAbstractLock::Try CAbstractLock::TryAcquire() {
    if (m_socket >= 0) return Try::Held;
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Try::Failed;
    socklen_t length = 0;
    const sockaddr_un address = Address(m_name, length);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const bool taken = errno == EADDRINUSE;
        close(s);
        return taken ? Try::Taken : Try::Failed;
    }
    // Listening, so that a waiter can connect and learn who holds it.
    listen(s, BACKLOG);
    m_socket = s;
    return Try::Held;
}

bool CAbstractLock::Wait(unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const Try result = TryAcquire();
        if (result == Try::Held) return true;
        if (result == Try::Failed) return false;
        if (timeoutMs != NO_LIMIT && std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(POLL);
    }
}

void CAbstractLock::Release() {
    if (m_socket < 0) return;
    close(m_socket);
    m_socket = -1;
}

namespace {

// A socket connected to the holder's, or -1 when nobody listens on the name.
int ConnectToHolder(const std::string& name, bool& taken) {
    taken = false;
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    socklen_t length = 0;
    const sockaddr_un address = Address(name, length);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        taken = true;
        return s;
    }
    // A full backlog still shows a holder, one that cannot be asked.
    taken = errno == EAGAIN;
    close(s);
    return -1;
}

}  // namespace

bool CAbstractLock::IsTaken() const {
    if (m_socket >= 0) return true;
    bool taken = false;
    const int s = ConnectToHolder(m_name, taken);
    if (s >= 0) close(s);
    return taken;
}

std::string CAbstractLock::Holder() const {
    bool taken = false;
    const int s = ConnectToHolder(m_name, taken);
    if (s < 0) return {};
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0;
    close(s);
    if (!known) return {};
    return "process " + std::to_string(peer.pid) + " (user " + UserName(peer.uid) + ")";
}

}  // namespace droidpipe
