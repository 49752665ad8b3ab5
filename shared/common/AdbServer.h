#pragma once
// The adb server's own socket, spoken as adb's clients speak it. The server
// listens on 127.0.0.1:5037, or the port ANDROID_ADB_SERVER_PORT names, or
// the "tcp:HOST:PORT" of ADB_SERVER_SOCKET. A request is its length in four
// hexadecimal digits and its text ("host:devices", "host:transport:SERIAL"
// and then a service); the server answers "OKAY", or "FAIL" and a reason
// that is itself length-prefixed. After a service the socket carries its
// stream. Used by Droidpipe for its shells and by the window to learn when
// an Android device goes away.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SKVAdbServerAddress {
    std::string host = "127.0.0.1";
    std::string port = "5037";
};

// Where the server listens, from the environment.
SKVAdbServerAddress KVAdbServerAddress();

// A socket connected to the server within timeoutMs (close-on-exec,
// TCP_NODELAY), or -1 with the system's reason in `error`; `refused` tells
// that nothing listens.
int KVConnectAdbServer(std::string& error, bool* refused = nullptr, unsigned timeoutMs = 2000);

// Sends the request and reads its status, both within timeoutMs: true on
// OKAY; false on FAIL (the server's reason in `error`) or a broken socket.
bool KVAdbRequest(int socket, std::string_view request, unsigned timeoutMs, std::string& error);

// Reads a length-prefixed text (four hexadecimal digits, then the text) within timeoutMs.
bool KVReadAdbText(int socket, unsigned timeoutMs, std::string& text, std::string& error);

// Reads exactly `size` bytes within timeoutMs; false on a timeout, an error or the end of the stream.
bool KVReadAdbBytes(int socket, char* buffer, size_t size, unsigned timeoutMs);

// The "serial<TAB>state" lines of a device list (a line without a tab is all
// serial, with an empty state); '\r' is dropped, empty lines are skipped.
std::vector<std::pair<std::string, std::string>> KVParseAdbDeviceLines(std::string_view text);

// Asks the kernel to acknowledge what arrives at once rather than after the
// delayed-acknowledgement timer; it wears off, so it is asked again after every read.
void KVAdbQuickAck(int socket);
