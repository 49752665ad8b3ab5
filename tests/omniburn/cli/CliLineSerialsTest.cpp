// A line's pool of serial numbers: stations reserve disjoint blocks from the
// line's records server and give serials out of them by themselves, going on
// while the server is away and stopping cleanly once their block is used up.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "omniburn/records/RecordJson.h"
#include "tests/omniburn/cli/CliSerialFixture.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// Runs several stations against one PostgreSQL server that hands out blocks of serial numbers, and
// stops and restarts that server along the way. A station is a workspace with its own records file
// plus a bench of simulated chips whose contents live in state files. StationCli starts the tool
// for one workspace and bench, with the server's address in the environment. The tests then
// compare what the chips hold, what each station recorded and what the server reserved. The server
// has to exist before a station runs, and a bench has to be written before the tool is pointed at
// it.
class CliLineSerials : public CliSerial {
protected:
    // The base set-up comes first, since it prepares the environment this adds to. StationCli
    // passes the server's address on to each run.
    void SetUp() override {
        CliSerial::SetUp();
        server = std::make_unique<PostgresServer>();
        server->CreateDatabase("line");
        environment["OMNIBURN_RECORDS_SERVER"] = server->Url("line");
    }

    // A station's workspace: the demo's copy, its product numbered from the line.
    std::string Station(const std::string& name, const std::string& block) {
        const std::string ws = KVCopyDemoWorkspace(dir, name);
        // The pool has 999999 numbers, as many as fit the six digits after "SN". The block is how
        // many a station reserves at once, so a small one makes it return to the server sooner.
        Number(ws, std::string(kSerialKeys) + "First=1\nLast=999999\nPool=line\nBlock=" + block + "\n");
        return ws;
    }

    // Station `name`'s bench of `count` fresh chips for round `round`: state files name-rR-cK.state.
    std::string StationBench(const std::string& name, int round, int count) const {
        std::string ini = "[Main]\nBoardCount=" + std::to_string(count) + "\nLog=" + name + "-bench.log\n";
        // Each board gets a state file of its own, and the board's number k is part of its name.
        // That lets a test match a chip to the board_index of its record. A new round gives new
        // names and so fresh chips.
        for (int k = 0; k < count; ++k)
            ini += "[Board" + std::to_string(k) + "]\nChip=912x\nState=" + ChipState(name, round, k) + "\nDevice=" +
                   name + "-board" + std::to_string(k) + ".device\n";
        // The file name holds only the station, so a later call replaces the station's earlier
        // bench. Runs of one station must therefore follow each other; different stations may run
        // at once.
        return dir.Write(name + "-Benchsim.ini", ini);
    }
    static std::string ChipState(const std::string& name, int round, int k) {
        return name + "-r" + std::to_string(round) + "-c" + std::to_string(k) + ".state";
    }

    CliResult StationCli(const std::string& ws, const std::string& bench, std::vector<std::string> args) {
        // A copy, because threads call this at the same time with different benches. The shared
        // map is only read.
        std::map<std::string, std::string> env = environment;
        env["BENCHSIM_CONFIG"] = bench;
        args.insert(args.begin(), {"-w", ws});
        return RunCli(args, dir.Path().string(), env);
    }

    std::unique_ptr<PostgresServer> server;
};

// Three stations of 200 chips each, 20 at a time, while the line's server
// crashes and comes back: every chip holds the serial its record gives, no
// serial is in two records, and the stations' blocks are disjoint.
TEST_F(CliLineSerials, ThreeStationsNumberTheirChipsWhileTheServerCrashesAndComesBack) {
    constexpr int kRounds = 10, kChips = 20;
    const std::vector<std::string> names{"station-a", "station-b", "station-c"};
    std::vector<std::string> stations;
    // A round takes 20 serials, so a block of 50 runs out in the third round. The stations keep
    // needing the server, also while it is down.
    for (const std::string& name : names) stations.push_back(Station(name, "50"));

    std::atomic<int> roundsDone{0};
    // Sized before the threads start. Each thread appends only to its own station's list, so no
    // lock is needed, and the lists are read after the join.
    std::vector<std::vector<CliResult>> results(names.size());
    std::vector<std::thread> threads;
    for (size_t s = 0; s < names.size(); ++s)
        threads.emplace_back([&, s] {
            for (int round = 0; round < kRounds; ++round) {
                results[s].push_back(StationCli(stations[s], StationBench(names[s], round, kChips),
                                                {"--board", "0-" + std::to_string(kChips - 1), "program", "-p",
                                                 "AC912x OTP", "-f", image}));
                // Counts finished rounds whether they passed or not. Rounds during the outage may
                // fail, and the main thread would wait forever if those were left out.
                ++roundsDone;
            }
        });
    // The server crashes in the middle of the run, while chips are programmed, and comes back.
    while (roundsDone < 3 * 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // At least 9 of the 30 rounds are done by now, and the server stays down until 15 are. That
    // leaves about half the run for reserving again.
    server->Stop(true);
    while (roundsDone < 3 * 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server->Start();
    // Taken from the server's own clock, the one the reservation times are compared with, and
    // before the join, so that reservations made by the remaining rounds count.
    const std::string restarted = server->Sql("SELECT now()", "line");
    for (std::thread& t : threads) t.join();
    EXPECT_NE(server->Sql("SELECT count(*) FROM omniburn.serial_blocks WHERE reserved > '" + restarted + "'", "line"),
              "0")
        << "the stations reserve again once the server is back";

    // Shared by all stations, so it finds a serial burnt at two of them, which the query on a
    // single station's records cannot.
    std::set<int64_t> everySerial;
    int programmed = 0;
    for (size_t s = 0; s < names.size(); ++s) {
        RecordsDatabase db(stations[s] + "/records.sqlite");
        EXPECT_EQ(db.Value("SELECT count(*) FROM records WHERE serial IS NOT NULL GROUP BY serial HAVING count(*) > 1"),
                  "<none>")
            << names[s] << ": a serial in two records";
        std::map<int64_t, std::pair<std::string, std::string>> byserial;  // serial -> board, result
        for (const auto& row : db.Rows("SELECT serial, board_index, result_name FROM records WHERE serial IS NOT NULL"))
            byserial[std::stoll(row.at("serial"))] = {row.at("board_index"), row.at("result_name")};
        // Programs that found no serial (the block used up while the server was away) touched no chip.
        for (const auto& row : db.Rows("SELECT messages FROM records WHERE serial IS NULL"))
            EXPECT_NE(row.at("messages").find("no serials left in this station's block, and the line's server cannot "
                                              "be reached: "),
                      std::string::npos)
                << row.at("messages");
        // Goes through the chips themselves and not the records, so a serial that was burnt but
        // never recorded is found too.
        for (int round = 0; round < kRounds; ++round)
            for (int k = 0; k < kChips; ++k) {
                const std::string state = ChipState(names[s], round, k);
                const std::string text = SerialOn(state);
                // Erased cells read FF, and the serial takes 8 bytes: "SN" and six digits.
                if (text == std::string(8, '\xFF')) continue;  // not programmed: no serial for it
                ASSERT_EQ(text.substr(0, 2), "SN") << state;
                const int64_t serial = std::stoll(text.substr(2));
                // Has to stop the test, because operator[] below would quietly add an empty entry
                // for an unknown serial.
                ASSERT_TRUE(byserial.count(serial)) << state << " holds " << text << ", which no record gave";
                EXPECT_EQ(byserial[serial].first, std::to_string(k)) << state;
                EXPECT_EQ(byserial[serial].second, "KV_MP_SUCCESS") << state;
                EXPECT_TRUE(CrcMatches(Cells(state))) << state;
                EXPECT_TRUE(everySerial.insert(serial).second) << "serial " << serial << " burnt into two chips";
                ++programmed;
            }
        // Back with the server, every station numbers every chip again.
        EXPECT_EQ(results[s].back().status, 0) << names[s] << results[s].back().out << results[s].back().err;
    }
    // 3 * 20 * 8 = 480 of the 600 chips must carry a serial, so at most 120 may have gone without.
    EXPECT_GE(programmed, 3 * kChips * (kRounds - 2)) << "at most the rounds of the outage may lack serials";

    // The server's blocks: disjoint, each named by its station's file.
    const std::string overlaps = server->Sql(
        "SELECT count(*) FROM omniburn.serial_blocks a JOIN omniburn.serial_blocks b ON a.id < b.id"
        " AND a.product = b.product AND a.first <= b.last AND b.first <= a.last",
        "line");
    // Two ranges overlap exactly when each starts no later than the other ends: 1-50 and 51-100 do
    // not, since 51 <= 50 is false. Requiring a.id < b.id looks at each pair once and never at a
    // block with itself.
    EXPECT_EQ(overlaps, "0");
    EXPECT_EQ(server->Sql("SELECT count(DISTINCT owner) FROM omniburn.serial_blocks", "line"), "3");
    const CliResult blocks = StationCli(stations[0], StationBench("station-a", 0, 1), {"--json", "records", "serials", "--server"});
    ASSERT_EQ(blocks.status, 0) << blocks.err;
    const KVJson listed = KVJson::parse(blocks.out).at("blocks");
    EXPECT_GE(listed.size(), 3u * 4u) << "each station reserved at least 200 / 50 blocks";
}

TEST_F(CliLineSerials, AStationWhoseBlockIsUsedUpWhileTheServerIsAwayStopsCleanly) {
    // The line's owner makes the schema; the station has the rights the README lists.
    server->Sql("CREATE ROLE station LOGIN; GRANT CONNECT ON DATABASE line TO station");
    const std::string owned = Station("owner", "3");
    // Run with the owner's rights, this first contact creates the schema, which the grants below
    // need. It programs nothing, so the pool still begins at 1 for the station.
    ASSERT_EQ(StationCli(owned, StationBench("owner", 0, 1), {"records", "sync"}).status, 0);
    server->Sql("GRANT USAGE ON SCHEMA omniburn TO station; GRANT SELECT ON omniburn.schema TO station;"
                "GRANT INSERT ON omniburn.records TO station;"
                "GRANT SELECT, INSERT ON omniburn.serial_blocks TO station;"
                "GRANT SELECT ON omniburn.records TO station",
                "line");
    // From here on the runs connect as the restricted role, which was given no right to update or
    // delete.
    environment["OMNIBURN_RECORDS_SERVER"] = server->Url("line", "station");
    const std::string ws = Station("station", "3");
    const std::string bench = StationBench("station", 0, 6);
    CliResult r = StationCli(ws, bench, {"--board", "0", "program", "-p", "AC912x OTP", "-f", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(SerialOn(ChipState("station", 0, 0)), "SN000001");

    server->Stop();
    // Boards 1 and 2 take serials 2 and 3, the last of the block 1-3 reserved while the server was
    // up.
    for (int k = 1; k < 3; ++k) {
        r = StationCli(ws, bench, {"--board", std::to_string(k), "program", "-p", "AC912x OTP", "-f", image});
        EXPECT_EQ(r.status, 0) << "the block it holds goes on without the server" << r.out << r.err;
    }
    // Kept from before the attempt, so the comparison afterwards shows that not one cell was
    // written.
    const std::vector<uint8_t> blank = Cells(ChipState("station", 0, 3));
    r = StationCli(ws, bench, {"--board", "3", "program", "-p", "AC912x OTP", "-f", image});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "Program failed (KV_MP_PROGRAM_FAILED)\n");
    EXPECT_NE(r.err.find("message: no serials left in this station's block, and the line's server cannot be reached: "
                         "records server postgresql://station@/line?host="),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Cells(ChipState("station", 0, 3)), blank) << "no serial, no Program";

    // Without --server the command answers from the station's own records, so it works while the
    // server is down.
    r = StationCli(ws, bench, {"records", "serials"});
    EXPECT_NE(r.out.find("AC912x OTP  line pool 1-999999, blocks of 3, 1 held here\n"
                         "  given        1-3 (3)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  free         - (0)\n"), std::string::npos) << r.out;

    server->Start();
    r = StationCli(ws, bench, {"--board", "4", "program", "-p", "AC912x OTP", "-f", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The refused Program on board 3 used up no number, so the new block is 4-6 and starts with
    // its first serial.
    EXPECT_EQ(SerialOn(ChipState("station", 0, 4)), "SN000004") << "the next block follows the last the line gave";
    r = StationCli(ws, bench, {"records", "serials", "--server"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("AC912x OTP  1      3     1     "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AC912x OTP  4      6     1     "), std::string::npos) << r.out;
}

// A chip numbered at one station is verified at another once the line's server has its record.
TEST_F(CliLineSerials, AnotherStationVerifiesAChipByTheServersRecords) {
    const std::string a = Station("a", "10"), b = Station("b", "10");
    // Both stations are given the same bench and therefore the same state file, as if the chip had
    // been carried from one to the other.
    const std::string bench = StationBench("a", 0, 1);
    ASSERT_EQ(StationCli(a, bench, {"program", "-p", "AC912x OTP", "-f", image}).status, 0);
    CliResult r = StationCli(b, bench, {"verify", "-p", "AC912x OTP", "-f", image});
    EXPECT_EQ(r.status, 1) << "its record is not on the server yet" << r.out << r.err;
    EXPECT_NE(r.err.find("neither this station's records nor the line's server know a Program that took it"),
              std::string::npos)
        << r.err;
    // Sends station a's record of the Program to the server, the only way station b can learn
    // which chip got the serial.
    ASSERT_EQ(StationCli(a, bench, {"records", "sync"}).status, 0);
    r = StationCli(b, bench, {"verify", "-p", "AC912x OTP", "-f", image});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("serial SN000001\nVerify successfully\n"), std::string::npos) << r.out;
}

}  // namespace
