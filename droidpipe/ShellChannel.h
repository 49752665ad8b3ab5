#pragma once
// An interactive shell on an Android device with a pseudo-terminal, on a
// socket of our own to the adb server: "host:transport:SERIAL", then
// "shell,v2,pty:" (the shell protocol, when the device speaks it) or the
// older "shell:". It stands where `adb -s SERIAL shell -tt` would, without
// the adb process and without its stall: the server sends a command's echo
// and its output as two small segments, and with Nagle's algorithm on its
// side the second waits for our acknowledgement of the first, which the
// kernel delays by some 40 ms unless asked (TCP_QUICKACK) after every read.

#include <string>

namespace droidpipe {

class CShellChannel {
public:
    CShellChannel() = default;
    ~CShellChannel() { Close(); }
    CShellChannel(const CShellChannel&) = delete;
    CShellChannel& operator=(const CShellChannel&) = delete;

    // How long the server may take to open the shell.
    static constexpr unsigned HANDSHAKE_MS = 4000;

    // Opens the shell (starting the adb server when none answers), within
    // timeoutMs; false with the reason in Error(). Closes whatever it held
    // before. With a `command`, runs that one command without a terminal
    // instead, as `adb -s SERIAL shell COMMAND` does ("shell,v2,raw:COMMAND").
    bool Start(const std::wstring& serial, const std::wstring& command = L"", unsigned timeoutMs = HANDSHAKE_MS);
    // Everything the shell printed and nobody read yet, without waiting:
    // until nothing more waits or 16384 bytes or more are in.
    std::wstring Read();
    // Sends the text to the shell's terminal; false when the shell is gone.
    bool Write(const std::wstring& text);
    void Close();

    // The shell was opened and has not ended (its device may have gone).
    bool IsRunning() const;

    enum class Wait { Output, Ended, Timeout };
    // Returns as soon as output waits or the shell has ended, else after timeoutMs.
    Wait WaitForOutput(unsigned timeoutMs);
    // Waits at most timeoutMs for the shell to end, reading what it prints on the way; true when it has.
    bool WaitForEnd(unsigned timeoutMs);

    const std::string& Error() const { return m_error; }

private:
    bool Open(const std::string& device, bool v2, const std::string& command, unsigned timeoutMs);
    // Takes what the socket holds into m_output.
    void Receive();

    int m_socket = -1;
    bool m_v2 = false;
    bool m_ended = false;    // the shell exited or the stream ended
    std::string m_packets;   // shell protocol bytes not yet a whole packet
    std::string m_output;    // what the shell printed, not yet read
    std::string m_error;
};

// One command on the device, as `adb -s SERIAL shell COMMAND` runs it: its
// output (standard error joined) once it has ended; false when it cannot
// start or does not end within timeoutMs.
bool RunDeviceCommand(const std::wstring& serial, const std::wstring& command, unsigned timeoutMs, std::wstring& output);

}  // namespace droidpipe
