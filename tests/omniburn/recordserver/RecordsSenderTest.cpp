// The window's sender thread against a real server: it sends what is
// written, says what waits and why while the server is away, catches up
// when it is back, and stops at once whatever the server does.
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "omniburn/recordserver/RecordsSender.h"
#include "tests/omniburn/recordserver/ServerFixture.h"

namespace {

using namespace std::chrono_literals;

// All far below the 60 s limit in WaitFor, so the sender gets many tries before a test gives up.
constexpr SenderTiming kQuick{50ms, 50ms, 400ms};

// Waits up to 60 s for the sender's status to pass `done`.
template <typename Done>
SenderStatus WaitFor(RecordsSender& sender, Done done) {
    // The steady clock does not jump when the system time is set, so the limit stays 60 s.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    SenderStatus status = sender.Status();
    while (!done(status) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        status = sender.Status();
    }
    // On a timeout this is simply the last status seen, not an error. Callers must therefore check
    // the values again themselves.
    return status;
}

class Sender : public ServerFixture {};

TEST_F(Sender, SendsWhatIsWrittenAndCatchesUpAfterTheServerWasAway) {
    const std::string path = dir.File("st.sqlite");
    RecordsSender sender(path, KVParseServerAddress(server->Url("line"), "", true), kQuick);
    sender.Start();
    // Waits for a completed pass. The pending count and the error could look just as good before
    // the sender had done anything.
    SenderStatus status = WaitFor(sender, [](const SenderStatus& s) { return s.passes > 0; });
    EXPECT_EQ(status.pending, 0) << "no file yet: nothing waits";
    EXPECT_EQ(status.error, "");

    StationFile("st", 3);
    sender.Wake();
    status = WaitFor(sender, [](const SenderStatus& s) { return s.sent == 3 && s.pending == 0; });
    EXPECT_EQ(status.sent, 3);
    EXPECT_EQ(ServerCount(), "3");

    server->Stop();
    // Four more records, starting at number 3, written while the server is down.
    StationFile("st", 4, 3);
    sender.Wake();
    // Both conditions together, since an error could be seen before the new records have been
    // counted.
    status = WaitFor(sender, [](const SenderStatus& s) { return !s.error.empty() && s.pending == 4; });
    EXPECT_EQ(status.pending, 4);
    EXPECT_NE(status.error.find("records server " + KVParseServerAddress(server->Url("line"), "", true).shown + ": "),
              std::string::npos)
        << status.error;

    server->Start();
    // No Wake this time: the sender has to try again by itself and find that the server is back.
    status = WaitFor(sender, [](const SenderStatus& s) { return s.pending == 0 && s.error.empty(); });
    EXPECT_EQ(status.pending, 0) << status.error;
    EXPECT_EQ(ServerRecords(), FileRecords(path));
}

TEST_F(Sender, StopsAtOnceWhileASilentServerHoldsIt) {
    // A socket that takes connections and never says a word.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero, which lets the system pick a free one. getsockname below reads it
    // back for the address.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // accept is never called. The kernel completes connections from the backlog, so the client
    // connects and then waits for an answer that does not come.
    ASSERT_EQ(listen(silent, 8), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "postgresql://station@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                            "/line?sslmode=disable";

    const std::string path = StationFile("st", 2);
    auto sender = std::make_unique<RecordsSender>(path, KVParseServerAddress(url, "", true), kQuick);
    sender->Start();
    // Longer than the longest time in kQuick, so the sender has surely had its chance to connect.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(sender->Status().passes, 0u) << "still waiting for the server's first word";
    {
        // Programming goes on meanwhile.
        RecordsStore store;
        // A second connection to the same file must be able to write, so the sender may not hold a
        // lock on it while it waits for the network.
        ASSERT_TRUE(store.Open(path));
        ProductionRecord r = StationRecord("st", 9);
        EXPECT_TRUE(store.Insert(r)) << store.Error();
    }
    const auto start = std::chrono::steady_clock::now();
    // The sender is held by pointer so that its destruction can be timed. Destroying it has to end
    // the thread even in the middle of a connection attempt.
    sender.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the connection's own timeout is 15 s";
    // Closed only after the measurement, since closing it earlier would end the sender's wait from
    // outside.
    close(silent);
}

}  // namespace
