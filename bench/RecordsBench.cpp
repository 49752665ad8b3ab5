// The production records file under load, in two parts, each against the
// sqlite3 program doing the same work in the same run:
//  1. 10,000 records written by four processes at once, one transaction
//     each, into a fresh file: ours through the records library, the
//     reference as four sqlite3 processes running the same INSERTs with the
//     same settings (WAL, synchronous=FULL, the same wait for the lock).
//     Checked: no record lost, none twice.
//  2. `omniburn-cli records --since T --format csv` over 1,000,000 records
//     against `sqlite3 -csv` running the same query; both must list the
//     same records. Goal: at most 0.5 s.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "tests/support/ProcessRun.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = OMNIBURN_BIN_DIR;
constexpr int kWriters = 4;
constexpr int kEach = 2500;
constexpr int kRows = 1'000'000;
constexpr int kRecent = 10'000;  // the records --since selects
constexpr int kRounds = 5;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Query(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string value = "?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
}

// A fresh records file with the tool's own schema.
bool FreshFile(const std::string& path) {
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(path + end);
    RecordsStore store;
    return store.Open(path);
}

// Every writer's every record once, and no uid twice.
bool AllThere(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string total = std::to_string(kWriters * kEach);
    const bool ok = Query(db, "SELECT count(*) FROM records") == total &&
                    Query(db, "SELECT count(DISTINCT uid) FROM records") == total &&
                    Query(db, "SELECT count(*) FROM (SELECT DISTINCT product, status FROM records)") == total;
    sqlite3_close(db);
    return ok;
}

const char* kStatusPrefix = "Program successfully #";

// Waits for the writers; false when any failed.
bool AllSucceeded(const std::vector<pid_t>& children) {
    int failures = 0;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return failures == 0;
}

double InsertOurs(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            RecordsStore store;
            int failed = store.Open(path) ? 0 : 1;
            for (int i = 0; !failed && i < kEach; ++i) {
                ProductionRecord r;
                r.time = KVUtcTimeText(KVUtcNowMs());
                r.station = "bench";
                r.osUser = "bench";
                r.frontEnd = "cli";
                r.product = "writer " + std::to_string(w);
                r.operation = "Program";
                r.resultName = "KV_MP_SUCCESS";
                r.status = kStatusPrefix + std::to_string(i);
                r.durationMs = 1;
                failed = !store.Insert(r);
            }
            _exit(failed);
        }
        children.push_back(pid);
    }
    const bool succeeded = AllSucceeded(children);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return succeeded ? seconds : -1;
}

double InsertReference(const std::string& path, const fs::path& dir) {
    std::vector<std::string> scripts;
    for (int w = 0; w < kWriters; ++w) {
        const std::string script = (dir / ("writer" + std::to_string(w) + ".sql")).string();
        std::ofstream out(script);
        out << ".timeout 15000\nPRAGMA synchronous=FULL;\n";
        for (int i = 0; i < kEach; ++i)
            out << "INSERT INTO records (uid, time, station, os_user, front_end, product, operation, result, "
                   "result_name, status, messages, duration_ms) VALUES (lower(hex(randomblob(16))), "
                   "strftime('%Y-%m-%dT%H:%M:%fZ','now'), 'bench', 'bench', 'cli', 'writer "
                << w << "', 'Program', 0, 'KV_MP_SUCCESS', '" << kStatusPrefix << i << "', '[]', 1);\n";
        scripts.push_back(script);
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            const ProcessRun r = RunProcess({"sqlite3", "-bail", path}, {}, "/dev/null",
                                            (dir / ("writer" + std::to_string(w) + ".err")).string(), scripts[w]);
            _exit(r.status);
        }
        children.push_back(pid);
    }
    const bool succeeded = AllSucceeded(children);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return succeeded ? seconds : -1;
}

// A file of kRows records, one every ten seconds from 2025-01-01 on.
bool MillionRows(const std::string& path, std::string& since) {
    if (!FreshFile(path)) return false;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records (uid, time, station, os_user, front_end, product, plugin_library, "
                       "plugin_version, board_index, board, chip_id, file_path, file_sha256, operation, result, "
                       "result_name, status, messages, duration_ms) VALUES (lower(hex(randomblob(16))), ?, 'st-7', "
                       "'operator', 'cli', 'AC912x OTP', '/ws/libFusemill.so', '1.0.0.0', ?, "
                       "'Simulated Bench | /dev/b | Benchsim', 'AC9121', '/images/AC912x.qmf', "
                       "'98b651107bf09c831d12bcbf79dd43297e056f69d12d25061031136c94d56141', 'Program', 0, "
                       "'KV_MP_SUCCESS', 'Program successfully', "
                       "'[\"File CRC 0xCE36C1A4\\r\\nRead CRC 0xCE36C1A4\\r\\nWrite Block 0 successfully\"]', 7000)",
                       -1, &s, nullptr);
    const int64_t first = 1735689600000;  // 2025-01-01T00:00:00Z
    bool ok = true;
    for (int i = 0; ok && i < kRows; ++i) {
        const std::string time = KVUtcTimeText(first + int64_t{i} * 10'000);
        if (i == kRows - kRecent) since = time;
        sqlite3_bind_text(s, 1, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 2, i % 4);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The record ids of a CSV listing with a header line, in order.
std::vector<long> CsvIds(const std::string& csv) {
    std::vector<long> ids;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') ids.push_back(std::stol(line));
    return ids;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("omniburn-records-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "workspace");
    const std::string path = (dir / "records.sqlite").string();
    int wrong = 0;

    std::vector<double> ours, reference;
    for (int round = 0; round < kRounds; ++round) {
        for (bool mine : {true, false}) {
            const double seconds = FreshFile(path) ? (mine ? InsertOurs(path) : InsertReference(path, dir)) : -1;
            if (seconds < 0 || !AllThere(path)) {
                ++wrong;
                std::fprintf(stderr, "records_bench: %s writers lost or duplicated records\n", mine ? "our" : "sqlite3");
                continue;
            }
            (mine ? ours : reference).push_back(seconds);
        }
    }
    std::printf("10,000 records from 4 processes at once, one transaction each (WAL, synchronous=FULL)\n");
    PrintFigures("records library (ours):", FiguresOf(ours), ours.size());
    PrintFigures("sqlite3 program (reference):", FiguresOf(reference), reference.size());
    std::printf("ratio %.2f; goal no record lost or stored twice: %s\n",
                FiguresOf(ours).median / FiguresOf(reference).median, wrong ? "NOT met" : "met");

    std::string since;
    if (!MillionRows(path, since)) {
        std::fprintf(stderr, "records_bench: could not write 1,000,000 records\n");
        return 1;
    }
    const std::map<std::string, std::string> env = {{"OMNIBURN_RECORDS_FILE", path}};
    const std::string columns =
        "id, uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board, "
        "chip_id, file_path, file_sha256, operation, result, result_name, status, messages, duration_ms";
    const std::string sql =
        "SELECT " + columns + " FROM records WHERE time >= '" + since + "' ORDER BY time, id";
    const std::string out = (dir / "out.csv").string(), err = (dir / "err.txt").string();
    std::vector<double> listOurs, listReference;
    std::vector<long> expected;
    for (int i = kRows - kRecent + 1; i <= kRows; ++i) expected.push_back(i);
    for (int round = 0; round < kRounds; ++round) {
        ProcessRun r = RunProcess({kBin + "/omniburn-cli", "-w", (dir / "workspace").string(), "records", "--since",
                                   since, "--format", "csv"},
                                  env, out, err);
        if (r.status != 0 || CsvIds(Read(out)) != expected) {
            ++wrong;
            std::fprintf(stderr, "records_bench: omniburn-cli records listed the wrong records (exit %d): %s\n",
                         r.status, Read(err).c_str());
        }
        listOurs.push_back(r.seconds);
        r = RunProcess({"sqlite3", "-csv", "-header", path, sql}, {}, out, err);
        if (r.status != 0 || CsvIds(Read(out)) != expected) {
            ++wrong;
            std::fprintf(stderr, "records_bench: sqlite3 listed the wrong records (exit %d)\n", r.status);
        }
        listReference.push_back(r.seconds);
    }
    fs::remove_all(dir);
    const Figures listed = FiguresOf(listOurs), byReference = FiguresOf(listReference);
    std::printf("records --since over 1,000,000 records, the newest 10,000 as CSV\n");
    PrintFigures("omniburn-cli records (ours):", listed, listOurs.size());
    PrintFigures("sqlite3 -csv (reference):", byReference, listReference.size());
    std::printf("ratio %.2f; goal at most 500 ms: %s\n", listed.median / byReference.median,
                listed.median <= 0.5 ? "met" : "NOT met");
    return wrong ? 1 : 0;
}
