// Records of four stations reaching the line's PostgreSQL server, against
// psql's \copy of the same rows in the same run:
//   ours:      four `omniburn-cli records sync` processes at once, each
//              sending its station's 2,500 records from its records file;
//   reference: four `psql -c "\copy omniburn.records ... FROM file CSV"`
//              processes at once, each loading the same 2,500 rows, exported
//              from the same file beforehand.
// Both into the same table with the same indexes on one private server
// (durable: fsync on), emptied before each run; after each run the table
// must hold the 10,000 rows, and the same rows, column for column, whichever
// way they came. Rows per second, the median of interleaved rounds
// (BenchSupport.h); goal: ours at least half of psql's.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ProcessRun.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = OMNIBURN_BIN_DIR;
constexpr int kStations = 4;
constexpr int kEach = 2500;
constexpr int kRounds = 9;

const char* const kColumns =
    "uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board, chip_id, "
    "file_path, file_sha256, operation, result, result_name, status, messages, duration_ms";

// A station's file of kEach records as a production line writes them.
bool StationFile(const std::string& path, int station) {
    {
        RecordsStore store;
        if (!store.Open(path)) return false;
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records (uid, time, station, os_user, front_end, product, plugin_library, "
                       "plugin_version, board_index, board, chip_id, file_path, file_sha256, operation, result, "
                       "result_name, status, messages, duration_ms) VALUES (lower(hex(randomblob(16))), ?1, ?2, "
                       "'operator', 'cli', 'AC912x OTP', '/opt/line/workspace/libFusemill.so', '1.0.0.0', ?3, "
                       "'Simulated Bench | /dev/bench' || ?3 || ' | Benchsim | Korvane Simulated Bench, chip 912x', "
                       "printf('AC91%04d', ?4), '/opt/line/images/AC912x.qmf', "
                       "'98b651107bf09c831d12bcbf79dd43297e056f69d12d25061031136c94d56141', 'Program', ?5, ?6, ?7, "
                       "'[\"File CRC 0xCE36C1A4\\r\\nRead CRC 0xCE36C1A4\\r\\nWrite Block 0 successfully\"]', ?8)",
                       -1, &s, nullptr);
    const std::string name = "station-" + std::to_string(station + 1);
    const int64_t first = 1735689600000 + int64_t{station} * 1000;  // 2025-01-01T00:00:00Z
    bool ok = true;
    for (int i = 0; ok && i < kEach; ++i) {
        const bool failed = i % 50 == 7;
        const std::string time = KVUtcTimeText(first + int64_t{i} * 7'300);
        sqlite3_bind_text(s, 1, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 3, i % 4);
        sqlite3_bind_int(s, 4, station * kEach + i);
        sqlite3_bind_int(s, 5, failed ? -74 : 0);
        sqlite3_bind_text(s, 6, failed ? "KV_MP_VERIFY_FAILED" : "KV_MP_SUCCESS", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 7, failed ? "Program failed (KV_MP_VERIFY_FAILED)" : "Program successfully", -1,
                          SQLITE_STATIC);
        sqlite3_bind_int(s, 8, 6900 + i % 300);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Forgets what the station sent, so that the next sync sends everything.
void ForgetUploads(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "DELETE FROM uploads", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Starts every command at once; the time until the last ended. Fails the
// benchmark when one does not exit with 0.
bench::Sample AllAtOnce(const std::vector<std::vector<std::string>>& commands,
                        const std::map<std::string, std::string>& env,
                        const std::vector<std::map<std::string, std::string>>& perCommand, const fs::path& dir) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (size_t i = 0; i < commands.size(); ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::map<std::string, std::string> variables = env;
            variables.insert(perCommand[i].begin(), perCommand[i].end());
            const std::string err = (dir / ("err" + std::to_string(i))).string();
            const ProcessRun r = RunProcess(commands[i], variables, "/dev/null", err);
            if (r.status != 0) std::fprintf(stderr, "%s: %s\n", commands[i][0].c_str(), TempDir::Read(err).c_str());
            _exit(r.status);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!ok) bench::Fail("%s did not end with 0", commands[0][0].c_str());
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0};
}

// Thousands of rows per second of each run.
bench::Stats Rate(const std::vector<bench::Sample>& runs) {
    std::vector<double> rates;
    for (const bench::Sample& run : runs) rates.push_back(kStations * kEach / run.seconds / 1000);
    return bench::Summarize(rates);
}

}  // namespace

int main() {
    bench::PrintLoad();
    const fs::path dir = fs::temp_directory_path() / ("omniburn-records-server-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        PostgresServer server(PostgresServer::Options{.durable = true});
        server.CreateDatabase("line");
        const std::string url = server.Url("line");

        std::vector<std::string> files, csvs;
        for (int s = 0; s < kStations; ++s) {
            files.push_back((dir / ("station" + std::to_string(s) + ".sqlite")).string());
            csvs.push_back((dir / ("station" + std::to_string(s) + ".csv")).string());
            fs::create_directories(dir / ("workspace" + std::to_string(s)));
            if (!StationFile(files.back(), s)) bench::Fail("could not write %s", files.back().c_str());
            // The same rows for psql, as sqlite3 exports them.
            const ProcessRun r = RunProcess({"sqlite3", "-csv", files.back(),
                                             std::string("SELECT ") + kColumns + ", id FROM records ORDER BY id"},
                                            {}, csvs.back(), (dir / "export.err").string());
            if (r.status != 0) bench::Fail("sqlite3 could not export %s", files.back().c_str());
        }
        // The schema, made as a line makes it: by a first sync.
        fs::create_directories(dir / "owner");
        if (RunProcess({kBin + "/omniburn-cli", "-w", (dir / "owner").string(), "records", "sync"},
                       {{"OMNIBURN_RECORDS_SERVER", url}}, "/dev/null", (dir / "owner.err").string())
                .status != 0)
            bench::Fail("no schema: %s", TempDir::Read((dir / "owner.err").string()).c_str());

        std::vector<std::vector<std::string>> syncs, copies;
        std::vector<std::map<std::string, std::string>> stationEnv, none(kStations);
        for (int s = 0; s < kStations; ++s) {
            syncs.push_back({kBin + "/omniburn-cli", "-w", (dir / ("workspace" + std::to_string(s))).string(),
                             "records", "sync"});
            stationEnv.push_back({{"OMNIBURN_RECORDS_FILE", files[s]}});
            copies.push_back(server.Psql("line", {"-c", std::string("\\copy omniburn.records (") + kColumns +
                                                            ", station_id) FROM '" + csvs[s] + "' WITH (FORMAT csv)"}));
        }
        // The rows, every column, in one digest: both ways must leave the same.
        const std::string digest =
            std::string("SELECT count(*) || ' ' || count(DISTINCT uid) || ' ' || md5(string_agg(r::text, '|' ORDER BY uid)) "
                        "FROM (SELECT ") + kColumns + ", station_id FROM omniburn.records) r";
        const std::string rows = std::to_string(kStations * kEach);
        std::string expected;
        auto run = [&](bool mine) {
            server.Sql("TRUNCATE omniburn.records", "line");
            for (const std::string& file : files) ForgetUploads(file);
            const bench::Sample sample = mine ? AllAtOnce(syncs, {{"OMNIBURN_RECORDS_SERVER", url}}, stationEnv, dir)
                                              : AllAtOnce(copies, {}, none, dir);
            const std::string got = server.Sql(digest, "line");
            if (expected.empty()) expected = got;
            if (got != expected || got.rfind(rows + " " + rows + " ", 0) != 0)
                bench::Fail("%s left the wrong rows: %s (expected %s of %s records)", mine ? "records sync" : "psql \\copy",
                            got.c_str(), expected.c_str(), rows.c_str());
            return sample;
        };
        const bench::Pair pair = bench::Interleave(kRounds, [&] { return run(true); }, [&] { return run(false); });
        std::printf("10,000 records of 4 stations onto one PostgreSQL server, 4 processes at once, fsync on\n");
        const bench::Stats ours = Rate(pair.ours), theirs = Rate(pair.reference);
        bench::Line("records sync  rate", "krows/s", ours, "psql \\copy", theirs, "goal >= 0.50",
                    ours.median / theirs.median >= 0.5);
    }
    fs::remove_all(dir);
    return 0;
}
