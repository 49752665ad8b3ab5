// Three stations at once, each a process of its own with its records file
// and its sender thread, programming (writing records) while one server
// takes them all; in some cases the server goes away in the middle of the
// run and comes back. Afterwards the server holds every station's every
// record once, field for field, and no station failed to record anything.
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "omniburn/recordserver/RecordsSender.h"
#include "tests/omniburn/recordserver/ServerFixture.h"
#include "tests/support/CaseName.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStations = 3;
constexpr int kRecords = 60;

enum class Outage { None, Stopped, Crashed };

struct StationsCase {
    const char* what;
    Outage outage;
};

void PrintTo(const StationsCase& c, std::ostream* out) { *out << c.what; }

// A station's exit status.
enum : int { kAllSent = 0, kNotRecorded = 1, kNeverCaughtUp = 2, kOutageUnseen = 3 };

void Tell(int fd) {
    const char byte = 1;
    (void)!write(fd, &byte, 1);
}

void Await(int fd) {
    char byte = 0;
    (void)!read(fd, &byte, 1);
}

template <typename Done>
bool Within(std::chrono::seconds limit, RecordsSender& sender, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(sender.Status())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        sender.Wake();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One station: half its records, a word to the test, a wait for its answer
// (the server may be gone by then), the other half, and a wait until the
// server has everything.
[[noreturn]] void Station(const std::string& path, const std::string& name, const std::string& url, bool outage,
                          int toTest, int fromTest) {
    RecordsSender sender(path, KVParseServerAddress(url, "", true), SenderTiming{30ms, 30ms, 300ms});
    sender.Start();
    RecordsStore store;
    int code = store.Open(path) ? kAllSent : kNotRecorded;
    for (int i = 0; code == kAllSent && i < kRecords; ++i) {
        ProductionRecord r = StationRecord(name, i);
        if (!store.Insert(r)) code = kNotRecorded;
        // As the window does after each operation.
        sender.Wake();
        std::this_thread::sleep_for(5ms);
        if (i == kRecords / 2) {
            Tell(toTest);
            Await(fromTest);
        }
    }
    if (code == kAllSent && outage && !Within(30s, sender, [](const SenderStatus& s) { return !s.error.empty(); }))
        code = kOutageUnseen;
    Tell(toTest);
    Await(fromTest);
    // A look at the file that began after the last record: the one under way may have begun before.
    const uint64_t after = sender.Status().passes + 1;
    if (code == kAllSent && !Within(60s, sender, [after](const SenderStatus& s) {
            return s.passes > after && s.pending == 0 && s.error.empty();
        }))
        code = kNeverCaughtUp;
    sender.Stop();
    _exit(code);
}

class Stations : public ServerFixture, public ::testing::WithParamInterface<StationsCase> {};

TEST_P(Stations, TheServerGetsEveryRecordOnceWhateverHappensToIt) {
    const Outage outage = GetParam().outage;
    int up[2];
    ASSERT_EQ(pipe(up), 0);
    std::vector<int> down;
    std::vector<pid_t> stations;
    std::vector<std::string> files;
    for (int s = 0; s < kStations; ++s) {
        int answer[2];
        ASSERT_EQ(pipe(answer), 0);
        const std::string name = "station-" + std::to_string(s + 1);
        files.push_back(dir.File(name + ".sqlite"));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) Station(files.back(), name, server->Url("line"), outage != Outage::None, up[1], answer[0]);
        close(answer[0]);
        down.push_back(answer[1]);
        stations.push_back(pid);
    }
    auto everyone = [&] {
        for (int s = 0; s < kStations; ++s) Await(up[0]);
    };
    auto goOn = [&] {
        for (int fd : down) Tell(fd);
    };
    everyone();  // half written, some of it sent
    if (outage != Outage::None) server->Stop(outage == Outage::Crashed);
    goOn();
    everyone();  // all written, and the outage seen
    if (outage != Outage::None) server->Start();
    goOn();
    for (pid_t pid : stations) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kAllSent) << "1: a record not written, 2: never all sent, 3: outage not seen";
    }
    std::map<std::string, std::vector<std::string>> expected;
    for (const std::string& file : files) {
        const auto records = FileRecords(file);
        EXPECT_EQ(records.size(), static_cast<size_t>(kRecords)) << file;
        expected.insert(records.begin(), records.end());
    }
    EXPECT_EQ(ServerCount(), std::to_string(kStations * kRecords));
    EXPECT_EQ(ServerRecords(), expected);
    for (int fd : down) close(fd);
    close(up[0]);
    close(up[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, Stations, ::testing::Values(
    StationsCase{"the server up throughout", Outage::None},
    StationsCase{"the server stopped mid-run and started again", Outage::Stopped},
    StationsCase{"the server crashing mid-run and started again", Outage::Crashed}), CaseName());

}  // namespace
