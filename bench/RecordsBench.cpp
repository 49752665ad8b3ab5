// The production records file under load, each part against the sqlite3
// program (or the file itself) doing the same work in the same run:
//  1. 10,000 records written by four processes at once, one transaction
//     each, into a fresh file: ours through the records library, the
//     reference as four sqlite3 processes running the same INSERTs with the
//     same settings (WAL, synchronous=FULL, the same wait for the lock).
//     Checked: no record lost, none twice.
//  2. Listings of a file of 1,000,000 records, whole processes against
//     `sqlite3` running the same query (every column, in time order) in the
//     same format: `records --format csv` against `sqlite3 -csv -header`,
//     `records --format json` and `--json records` against `sqlite3 -json`,
//     the table against `sqlite3 -table`, and `records --since` of the newest
//     10,000 as CSV. Checked once per case: the same records, in order.
//     Goals: time <= 1.3x sqlite3's; ours at most 50 MiB at its peak.
//  3. The spool's cost per record: a record the busy file cannot take goes
//     to the spool (appended, fdatasync) against one the file takes
//     (synchronous=FULL), and the cost per record of moving the spool in.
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
#include "bench/BenchSupport.h"
#include "tests/support/ProcessRun.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordKeeper.h"
#include "omniburn/records/RecordsStore.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = OMNIBURN_BIN_DIR;
constexpr int kWriters = 4;
constexpr int kEach = 2500;
constexpr int kRows = 1'000'000;
constexpr int kRecent = 10'000;  // the records --since selects
constexpr int kRounds = 5;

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

// The ids of a listing, in order: the number that starts each record's line
// (CSV, table) or follows each `{"id":` (JSON), read as the file streams by.
std::vector<long> ListedIds(const std::string& path, bool json) {
    std::vector<long> ids;
    std::ifstream in(path, std::ios::binary);
    auto number = [&](const std::string& text, size_t begin) {
        size_t end = begin;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        return end;
    };
    if (!json) {
        for (std::string line; std::getline(in, line);) {
            // sqlite3 -table starts its rows with "| ".
            size_t begin = line.find_first_not_of(" |");
            if (begin == std::string::npos) continue;
            const size_t end = number(line, begin);
            if (end > begin) ids.push_back(std::stol(line.substr(begin, end - begin)));
        }
        return ids;
    }
    // `--json records` is one line of it all: read in pieces.
    const std::string key = "{\"id\":";
    std::string chunk(1 << 20, '\0'), carry;
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        const std::string text = carry + chunk.substr(0, size_t(in.gcount()));
        size_t keep = text.size() > key.size() ? text.size() - key.size() : 0;
        for (size_t found = text.find(key); found != std::string::npos; found = text.find(key, found + 1)) {
            const size_t begin = found + key.size(), end = number(text, begin);
            if (end == text.size()) {
                keep = found;  // the number goes on in the next piece
                break;
            }
            ids.push_back(std::stol(text.substr(begin, end - begin)));
        }
        carry = text.substr(keep);
    }
    return ids;
}

// Milliseconds per record of `count` writes through `keeper`, which must each end as `fate`.
double WriteCost(RecordKeeper& keeper, int count, RecordFate fate, int& wrong) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        ProductionRecord r;
        r.time = KVUtcTimeText(KVUtcNowMs());
        r.station = "bench";
        r.osUser = "bench";
        r.frontEnd = "cli";
        r.product = "AC912x OTP";
        r.operation = "Program";
        r.resultName = "KV_MP_SUCCESS";
        r.status = "Program successfully";
        r.messages = {"File CRC 0xCE36C1A4\r\nRead CRC 0xCE36C1A4\r\nWrite Block 0 successfully"};
        if (keeper.Write(r).fate != fate) ++wrong;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / count;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("omniburn-records-bench-" + std::to_string(getpid()));
    const std::string path = (dir / "records.sqlite").string();
    // The listings' processes read this file; they get it from the runner, which is started now.
    setenv("OMNIBURN_RECORDS_FILE", path.c_str(), 1);
    bench::Runner::Start();
    bench::PrintLoad();
    fs::create_directories(dir / "workspace");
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
    const std::string columns =
        "id, uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board, "
        "chip_id, file_path, file_sha256, operation, result, result_name, status, messages, duration_ms, state, lot, "
        "work_order, operator, board_serial, simulated";
    const std::string all = "SELECT " + columns + " FROM records ORDER BY time, id";
    const std::string recent = "SELECT " + columns + " FROM records WHERE time >= '" + since + "' ORDER BY time, id";
    const std::vector<std::string> cli = {kBin + "/omniburn-cli", "-w", (dir / "workspace").string()};
    auto cliWith = [&](std::vector<std::string> more) {
        std::vector<std::string> args = cli;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Listing {
        const char* what;
        std::vector<std::string> ours;
        std::vector<std::string> reference;
        const char* referenceName;
        bool json;
        bool newest;  // the newest 10,000 only
    };
    const std::vector<Listing> listings = {
        {"records csv 1,000,000", cliWith({"records", "--format", "csv"}), {"sqlite3", "-csv", "-header", path, all},
         "sqlite3 -csv", false, false},
        {"records json 1,000,000", cliWith({"records", "--format", "json"}), {"sqlite3", "-json", path, all},
         "sqlite3 -json", true, false},
        {"--json records 1,000,000", cliWith({"--json", "records"}), {"sqlite3", "-json", path, all}, "sqlite3 -json",
         true, false},
        {"records table 1,000,000", cliWith({"records"}), {"sqlite3", "-table", path, all}, "sqlite3 -table", false,
         false},
        {"records --since csv 10,000", cliWith({"records", "--since", since, "--format", "csv"}),
         {"sqlite3", "-csv", "-header", path, recent}, "sqlite3 -csv", false, true},
    };
    const std::string out = (dir / "out.txt").string();
    std::printf("listings of a file of 1,000,000 records, whole processes, output checked once per case\n");
    for (const Listing& l : listings) {
        // Checked once: both list every record (or the newest), in order.
        const size_t first = l.newest ? size_t(kRows - kRecent + 1) : 1;
        for (const auto* args : {&l.ours, &l.reference}) {
            bench::RunProcess(*args, out);
            const std::vector<long> ids = ListedIds(out, l.json);
            bool right = ids.size() == kRows + 1 - first;
            for (size_t i = 0; right && i < ids.size(); ++i) right = ids[i] == long(first + i);
            if (!right) {
                ++wrong;
                std::fprintf(stderr, "records_bench: %s: %s listed %zu records, not %zu in order\n", l.what,
                             (*args)[0].c_str(), ids.size(), size_t(kRows + 1 - first));
            }
        }
        fs::remove(out);
        const bench::Pair pair = bench::Interleave(kRounds, [&] { return bench::RunProcess(l.ours); },
                                                   [&] { return bench::RunProcess(l.reference); });
        bench::TimeLine(l.what, pair, l.referenceName, 1.3);
        const bench::Stats peak = bench::Summarize(bench::Peaks(pair.ours));
        bench::Line(std::string(l.what) + "  peak", "MiB", peak, l.referenceName,
                    bench::Summarize(bench::Peaks(pair.reference)), "ours <= 50 MiB", peak.max <= 50);
    }

    // 3. The spool against the file, record by record.
    const std::string spooled = (dir / "spooled.sqlite").string();
    if (!FreshFile(spooled)) return 1;
    RecordKeeper file(path), spool(spooled);
    spool.Store().SetWait(std::chrono::milliseconds(0));
    constexpr int kEachRound = 100;
    std::vector<double> toFile, toSpool, moveIn;
    for (int round = 0; round < kRounds; ++round) {
        toFile.push_back(WriteCost(file, kEachRound, RecordFate::Written, wrong));
        {
            sqlite3* locker = nullptr;
            sqlite3_open(spooled.c_str(), &locker);
            sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
            toSpool.push_back(WriteCost(spool, kEachRound, RecordFate::Deferred, wrong));
            sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(locker);
        }
        // The next write moves the round's spooled records in.
        const double one = WriteCost(spool, 1, RecordFate::Written, wrong);
        moveIn.push_back(one / (kEachRound + 1));
    }
    {
        RecordsStore check;
        int64_t count = 0;
        if (!check.Open(spooled) || !check.CountAfter(0, count) || count != kRounds * (kEachRound + 1)) {
            ++wrong;
            std::fprintf(stderr, "records_bench: the spool lost or doubled records (%lld in the file)\n",
                         static_cast<long long>(count));
        }
    }
    std::printf("the spool's cost per record (%d records a round, in this process)\n", kEachRound);
    bench::Line("record into the spool (file busy)", "ms", bench::Summarize(toSpool), "into the file",
                bench::Summarize(toFile), "", true);
    bench::Line("moved from the spool into the file", "ms", bench::Summarize(moveIn), "into the file",
                bench::Summarize(toFile), "", true);
    fs::remove_all(dir);
    return wrong ? 1 : 0;
}
