/*
 * Talks to a device's shell over one socket to the adb server, with or without the shell
 * protocol's packets. Start negotiates through Open and leaves a connected socket. Receive then
 * moves bytes from it to m_output, unpacking packets on the way, and both Read and WaitForOutput
 * rely on it. m_ended records an exit packet or a closed stream. Text buffered before the end
 * stays readable until Close.
 */
#include "droidpipe/ShellChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "droidpipe/AdbServerStart.h"
#include "droidpipe/Utf8Pieces.h"
#include "shared/common/AdbServer.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

constexpr size_t READ_PIECE = 4096;
// Checked before each recv, so output can pass it by what the last piece completes; the rest stays
// in the socket for a later call.
constexpr size_t READ_LIMIT = 16384;
// Shell protocol packets the device takes in one read: stdin is sent in pieces no larger.
constexpr size_t STDIN_PIECE = 4096 - 5;

enum : unsigned char { ID_STDIN = 0, ID_STDOUT = 1, ID_STDERR = 2, ID_EXIT = 3 };

// Header of five bytes, the id and then the length with its lowest byte first: 300 data bytes give
// 2C 01 00 00 after the id.
std::string Packet(unsigned char id, std::string_view data) {
    std::string packet(5, '\0');
    packet[0] = static_cast<char>(id);
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) packet[1 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    packet += data;
    return packet;
}

uint32_t LittleEndian32(const char* bytes) {
    uint32_t value = 0;
    // The unsigned cast keeps a byte such as 0x90 from being sign-extended over the bytes already
    // gathered.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part, so the rest goes round again. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

}  // namespace

bool CShellChannel::Start(const std::wstring& serial, const std::wstring& command, unsigned timeoutMs) {
    Close();
    m_error.clear();
    // One deadline covers both attempts: if the first uses 3000 of 4000 ms, the old form gets at
    // most 1000.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto left = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        return ms > 0 ? static_cast<unsigned>(ms) : 0u;
    };
    // Every device since Android 7 speaks the shell protocol; an older one
    // refuses its service (the server answers "closed") and gets the old form.
    return Open(KVToNarrow(serial), true, KVToNarrow(command), left()) ||
           (m_error == "closed" && Open(KVToNarrow(serial), false, KVToNarrow(command), left()));
}

bool CShellChannel::Open(const std::string& device, bool v2, const std::string& command, unsigned timeoutMs) {
    // Start passes 0 when its deadline has passed; without this check the floor of 1 ms below
    // would still let a late attempt begin.
    if (timeoutMs == 0) {
        m_error = "no time was left to open the shell";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int socket = ConnectAdbServerStarting(m_error);
    if (socket < 0) return false;
    // The old service has one form for both uses. A command "ls" gives "shell,v2,raw:ls" or
    // "shell:ls"; no command gives a terminal under v2.
    const std::string service = command.empty() ? (v2 ? "shell,v2,pty:" : "shell:") : (v2 ? "shell,v2,raw:" : "shell:") + command;
    const auto left = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        return ms > 1 ? static_cast<unsigned>(ms) : 1u;
    };
    // The transport request must come first: it ties this connection to the device, and the
    // service request then goes to that device.
    if (!KVAdbRequest(socket, "host:transport:" + device, left(), m_error) ||
        !KVAdbRequest(socket, service, left(), m_error)) {
        close(socket);
        return false;
    }
    // Set only once both requests have succeeded, so a failed Open leaves the channel closed and
    // the local socket already released.
    m_socket = socket;
    m_v2 = v2;
    m_ended = false;
    return true;
}

void CShellChannel::Receive() {
    char piece[READ_PIECE];
    while (m_socket >= 0 && !m_ended && m_output.size() < READ_LIMIT) {
        const ssize_t n = recv(m_socket, piece, sizeof piece, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Zero is the peer's orderly close; other errors end the stream too.
        if (n <= 0) {
            m_ended = true;
            break;
        }
        KVAdbQuickAck(m_socket);
        if (!m_v2) {
            m_output.append(piece, static_cast<size_t>(n));
            continue;
        }
        m_packets.append(piece, static_cast<size_t>(n));
        // One recv can bring several packets or a part of one. With length 3 and 7 bytes in hand,
        // the packet needs 8 and waits in m_packets for the next recv.
        while (m_packets.size() >= 5) {
            const uint32_t length = LittleEndian32(m_packets.data() + 1);
            if (m_packets.size() < 5 + static_cast<size_t>(length)) break;
            const unsigned char id = static_cast<unsigned char>(m_packets[0]);
            // Standard error joins standard output in order of arrival; packets with other ids are
            // dropped.
            if (id == ID_STDOUT || id == ID_STDERR) m_output.append(m_packets, 5, length);
            if (id == ID_EXIT) m_ended = true;
            m_packets.erase(0, 5 + static_cast<size_t>(length));
        }
    }
}

std::wstring CShellChannel::Read() {
    Receive();
    // A character split across two reads is kept whole for the next one,
    // unless the stream has ended and its rest will never come.
    const size_t complete = m_ended ? m_output.size() : CompleteUtf8Length(m_output);
    // With "a" and a lone C3 byte in the buffer, one byte is returned and C3 stays.
    const std::wstring text = KVToWide(std::string_view(m_output).substr(0, complete));
    m_output.erase(0, complete);
    return text;
}

bool CShellChannel::Write(const std::wstring& text) {
    if (m_socket < 0 || !IsRunning()) return false;
    const std::string bytes = KVToNarrow(text);
    if (!m_v2) return SendAll(m_socket, bytes);
    std::string packets;
    // 5000 bytes become packets of 4091 and 909. An empty text makes no packet and still counts as
    // sent.
    for (size_t at = 0; at < bytes.size(); at += STDIN_PIECE)
        packets += Packet(ID_STDIN, std::string_view(bytes).substr(at, STDIN_PIECE));
    return SendAll(m_socket, packets);
}

// May be called repeatedly. Unread output is discarded, but m_error stays so that the caller can
// still ask why.
void CShellChannel::Close() {
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
    m_ended = true;
    m_packets.clear();
    m_output.clear();
}

bool CShellChannel::IsRunning() const {
    if (m_socket < 0 || m_ended) return false;
    // The server closes our end when the device goes; what it sent before stays readable.
    pollfd fds{m_socket, POLLRDHUP, 0};
    // Only hang-ups are asked for, so waiting output does not count as an end. Nothing is read
    // here and m_ended stays as it was.
    return poll(&fds, 1, 0) == 0 || !(fds.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

CShellChannel::Wait CShellChannel::WaitForOutput(unsigned timeoutMs) {
    if (!m_output.empty()) return Wait::Output;
    // Tested after the buffer, so an end is not reported while text is still unread.
    if (m_socket < 0 || m_ended) return Wait::Ended;
    // Asked again before sleeping, since TCP_QUICKACK does not last on a socket.
    KVAdbQuickAck(m_socket);
    pollfd fds{m_socket, POLLIN | POLLRDHUP, 0};
    int r;
    do {
        r = poll(&fds, 1, static_cast<int>(timeoutMs));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return Wait::Timeout;
    if (fds.revents & POLLIN) {
        // Only packet headers, or only the end, may have come: look.
        Receive();
        if (!m_output.empty()) return Wait::Output;
        // Timeout can therefore come before timeoutMs has passed, when only a header or part of a
        // packet arrived. Callers must keep their own deadline and call again, as the two loops
        // below do.
        return m_ended ? Wait::Ended : Wait::Timeout;
    }
    return Wait::Ended;
}

// Also true at once for a channel that was never opened. What the shell prints meanwhile is thrown
// away, so read first whatever is needed.
bool CShellChannel::WaitForEnd(unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsRunning()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        if (WaitForOutput(static_cast<unsigned>(left)) == Wait::Output) m_output.clear();
    }
    return true;
}

bool RunDeviceCommand(const std::wstring& serial, const std::wstring& command, unsigned timeoutMs, std::wstring& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    CShellChannel shell;
    if (!shell.Start(serial, command, timeoutMs)) return false;
    std::wstring collected;
    for (;;) {
        collected += shell.Read();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Leaving here drops the collected text and closes the channel through its destructor.
        if (left <= 0) return false;
        if (shell.WaitForOutput(static_cast<unsigned>(left)) == CShellChannel::Wait::Ended) break;
    }
    // The caller's string is written only here, so a failed or late command leaves it untouched.
    output = collected + shell.Read();
    return true;
}

}  // namespace droidpipe
