/*
 * Connects to the adb server, sends it requests and reads its replies under time limits. A caller
 * first gets a socket from KVConnectAdbServer, passes it to KVAdbRequest and then reads the text
 * or bytes that follow; nothing here closes a connected socket, so that is left to the caller.
 * SendAll and ReadUntil try the transfer first and poll only when it would block. They measure
 * against a fixed deadline, so a peer that sends a few bytes at a time cannot stretch the limit.
 */
#include "shared/common/AdbServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Never returns a negative number, which poll would take as waiting without end.
int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool SendAll(int socket, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // could end the process. MSG_DONTWAIT keeps the call from blocking past the deadline,
        // whatever the socket's own mode.
        const ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{socket, POLLOUT, 0};
            const int wait = Remaining(deadline);
            if (wait == 0 || poll(&out, 1, wait) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool ReadUntil(int socket, char* buffer, size_t size, Clock::time_point deadline) {
    size_t at = 0;
    while (at < size) {
        const ssize_t n = recv(socket, buffer + at, size - at, MSG_DONTWAIT);
        if (n > 0) {
            at += static_cast<size_t>(n);
            KVAdbQuickAck(socket);
            continue;
        }
        // 0 means that the peer closed the stream before all the bytes arrived, so the partial
        // read counts as a failure.
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd in{socket, POLLIN, 0};
        const int wait = Remaining(deadline);
        if (wait == 0) return false;
        const int r = poll(&in, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
    }
    return true;
}

bool ReadText(int socket, Clock::time_point deadline, std::string& text) {
    char head[5] = {};
    if (!ReadUntil(socket, head, 4, deadline)) return false;
    char* end = nullptr;
    const unsigned long length = std::strtoul(head, &end, 16);
    // All four characters must be used up: "000c" gives 12, while "00g0" stops at the 'g' and is
    // refused. Four digits also limit the allocation below to 65535 bytes.
    if (end != head + 4) return false;
    text.assign(length, '\0');
    return length == 0 || ReadUntil(socket, text.data(), length, deadline);
}

}  // namespace

SKVAdbServerAddress KVAdbServerAddress() {
    SKVAdbServerAddress address;
    // adb's own order: ADB_SERVER_SOCKET first, then the port of ANDROID_ADB_SERVER_PORT.
    if (const char* socket = std::getenv("ADB_SERVER_SOCKET"); socket && std::strncmp(socket, "tcp:", 4) == 0) {
        const std::string spec = socket + 4;
        // The last colon separates the port, so a host that contains colons itself stays whole.
        // "tcp:myhost:5040" sets both parts; "tcp::5040" keeps the default host.
        const size_t colon = spec.rfind(':');
        if (colon != std::string::npos && colon + 1 < spec.size()) {
            if (colon > 0) address.host = spec.substr(0, colon);
            address.port = spec.substr(colon + 1);
            return address;
        }
    }
    if (const char* port = std::getenv("ANDROID_ADB_SERVER_PORT"); port && *port) address.port = port;
    return address;
}

namespace {

// connect() that gives up after timeoutMs (a server named by ADB_SERVER_SOCKET may be far away).
int ConnectWithin(int socket, const sockaddr* address, socklen_t size, unsigned timeoutMs) {
    // The socket is made non-blocking just for the connect, and its earlier flags are put back
    // whatever the outcome.
    const int flags = fcntl(socket, F_GETFL);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int result = connect(socket, address, size);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd out{socket, POLLOUT, 0};
        // This value stays if poll runs out of time, so a timeout is reported like any other
        // connect error.
        int error = ETIMEDOUT;
        socklen_t length = sizeof error;
        // A socket also becomes writable when its connect fails, so the real outcome has to be
        // read from SO_ERROR.
        if (poll(&out, 1, static_cast<int>(timeoutMs)) == 1) getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
        errno = error;
        result = error == 0 ? 0 : -1;
    }
    fcntl(socket, F_SETFL, flags);
    return result;
}

}  // namespace

int KVConnectAdbServer(std::string& error, bool* refused, unsigned timeoutMs) {
    if (refused) *refused = false;
    const SKVAdbServerAddress address = KVAdbServerAddress();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int r = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found); r != 0) {
        error = "adb server address " + address.host + ":" + address.port + ": " + gai_strerror(r);
        return -1;
    }
    int socket = -1;
    int lastError = ECONNREFUSED;
    // A name may resolve to several addresses, for example IPv6 and IPv4; they are tried in order
    // until one connects. A failed socket is closed and set back to -1 so that the loop goes on.
    for (addrinfo* a = found; a && socket < 0; a = a->ai_next) {
        socket = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (socket < 0) {
            lastError = errno;
            continue;
        }
        if (ConnectWithin(socket, a->ai_addr, a->ai_addrlen, timeoutMs) != 0) {
            lastError = errno;
            close(socket);
            socket = -1;
        }
    }
    freeaddrinfo(found);
    if (socket < 0) {
        // The reason is that of the address tried last; earlier failures are not kept.
        if (refused) *refused = lastError == ECONNREFUSED;
        error = "adb server at " + address.host + ":" + address.port + ": " + std::strerror(lastError);
        return -1;
    }
    // Our own requests and typed lines leave at once.
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    KVAdbQuickAck(socket);
    return socket;
}

bool KVAdbRequest(int socket, std::string_view request, unsigned timeoutMs, std::string& error) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char head[8];
    // "host:devices" has 12 characters and is sent as "000chost:devices". The mask keeps the
    // prefix at four digits so that it fits the array; a longer request is refused on the next
    // line before a byte is sent.
    std::snprintf(head, sizeof head, "%04zx", request.size() & 0xffff);
    if (request.size() > 0xffff || !SendAll(socket, std::string(head) + std::string(request), deadline)) {
        error = "the adb server did not take the request " + std::string(request);
        return false;
    }
    char status[5] = {};
    if (!ReadUntil(socket, status, 4, deadline)) {
        error = "the adb server did not answer " + std::string(request);
        return false;
    }
    if (std::memcmp(status, "OKAY", 4) == 0) return true;
    std::string reason;
    // Only FAIL is followed by a reason to read. Another status, or a reason that does not arrive
    // whole, gets the general message instead.
    if (std::memcmp(status, "FAIL", 4) != 0 || !ReadText(socket, deadline, reason))
        reason = "unexpected answer to " + std::string(request);
    error = reason;
    return false;
}

bool KVReadAdbText(int socket, unsigned timeoutMs, std::string& text, std::string& error) {
    if (ReadText(socket, Clock::now() + std::chrono::milliseconds(timeoutMs), text)) return true;
    error = "the adb server's answer was cut short";
    return false;
}

bool KVReadAdbBytes(int socket, char* buffer, size_t size, unsigned timeoutMs) {
    return ReadUntil(socket, buffer, size, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

std::vector<std::pair<std::string, std::string>> KVParseAdbDeviceLines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> devices;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Without a newline, end is npos and substr takes the rest, so an unterminated last line
        // is still parsed. "R58\tdevice\r\n" gives the pair "R58" and "device".
        std::string line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::erase(line, '\r');
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        devices.emplace_back(line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1));
    }
    return devices;
}

void KVAdbQuickAck(int socket) {
    const int on = 1;
    // The result is not checked, as the option affects when acknowledgements leave and not the
    // data itself.
    setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}
