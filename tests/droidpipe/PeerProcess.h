#pragma once
// The test's side of droidpipe-peer: another process that loads a
// libDroidpipe.so and drives its exports, one command and one answer line
// at a time. It inherits the environment, and so the test's adb server.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "droidpipe/ProcessChannel.h"
#include "shared/common/TextConvert.h"

class PeerProcess {
public:
    // `prefix` runs the peer (another user's `setpriv … env …`, say).
    explicit PeerProcess(const std::vector<std::string>& prefix = {}) {
        std::vector<std::wstring> argv;
        for (const std::string& word : prefix) argv.push_back(KVToWide(word));
        argv.push_back(KVToWide(OMNIBURN_TEST_BIN_DIR "/droidpipe-peer"));
        m_started = m_channel.Start(argv) != 0;
    }
    ~PeerProcess() { m_channel.Close(); }

    bool Started() const { return m_started; }
    // Sends the command and answers its line (without the line end); empty
    // when no answer came within the time.
    std::string Ask(const std::string& command, std::chrono::seconds limit = std::chrono::seconds(60)) {
        Send(command);
        return Answer(limit);
    }
    // Sends a command whose answer Answer() collects later.
    void Send(const std::string& command) { m_channel.Write(KVToWide(command + "\n")); }
    std::string Answer(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                const std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            if (std::chrono::steady_clock::now() >= deadline) return {};
            if (m_channel.WaitForOutput(100) == droidpipe::CProcessChannel::Wait::Ended && m_channel.HasEnded()) {
                m_pending += KVToNarrow(m_channel.Read());
                if (m_pending.find('\n') == std::string::npos) return {};
                continue;
            }
            m_pending += KVToNarrow(m_channel.Read());
        }
    }
    // Ends the process as a crash would: no destructor runs.
    void Kill() {
        kill(m_channel.ProcessId(), SIGKILL);
        m_channel.WaitForEnd(5000);
    }
    bool WaitForEnd(unsigned ms) { return m_channel.WaitForEnd(ms); }

private:
    droidpipe::CProcessChannel m_channel;
    std::string m_pending;
    bool m_started = false;
};
