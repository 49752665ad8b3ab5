// The records file on a real SQLite file: what a record stores, what a query
// returns, and the older, newer and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "omniburn/records/RecordsSchema.h"
#include "omniburn/records/RecordsStore.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordFilterWith.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// Every field an operation fills gets a distinct value, so a swapped pair of columns shows up in a
// comparison. The id and uid are left for Insert to fill in, and the state, lot, serial and the
// like keep their defaults, which the first test expects as "done" and NULL.
ProductionRecord Sample() {
    ProductionRecord r;
    r.time = "2025-03-04T12:34:56.789Z";
    r.station = "line-7";
    r.osUser = "operator";
    r.frontEnd = "cli";
    r.product = "AC912x OTP";
    r.pluginLibrary = "/ws/libFusemill.so";
    r.pluginVersion = "1.0.0.0";
    r.boardIndex = 4;
    r.board = "Simulated Bench | /dev/x | Benchsim";
    r.chipId = "AC9121";
    r.filePath = "/images/a.qmf";
    r.fileSha256 = std::string(64, 'a');
    r.operation = "Program";
    r.result = -74;
    r.resultName = "KV_MP_VERIFY_FAILED";
    r.status = "Program failed (KV_MP_VERIFY_FAILED)";
    // Line breaks and quotes inside a message must survive the JSON array in which the messages
    // column holds the list.
    r.messages = {"File CRC 0x1\r\nRead CRC 0x2", "second \"quoted\" text"};
    r.durationMs = 1234;
    return r;
}

TEST(RecordsStore, ANewFileHoldsEveryFieldOfARecord) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    RecordsStore store;
    ASSERT_TRUE(store.Open(path)) << store.Error();
    ProductionRecord record = Sample();
    ASSERT_TRUE(store.Insert(record)) << store.Error();
    // Insert writes the id and the uid it gave back into the caller's record. The first row of a
    // new file has id 1.
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(record.uid.size(), 32u);
    // The uid is 32 lowercase hex digits. An uppercase digit or a dash would be found here and
    // fail the check.
    EXPECT_EQ(record.uid.find_first_not_of("0123456789abcdef"), std::string::npos) << record.uid;
    store.Close();

    // A second, plain connection reads the file, so a mistake the store made both in writing and
    // in reading back cannot hide.
    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("PRAGMA user_version"), std::to_string(KV_RECORDS_SCHEMA_VERSION));
    // WAL mode is kept in the database file itself, so another connection sees it after the store
    // has closed.
    EXPECT_EQ(db.Value("PRAGMA journal_mode"), "wal");
    const auto rows = db.Rows("SELECT * FROM records");
    ASSERT_EQ(rows.size(), 1u);
    // The row is compared whole, as column name to text, with "<null>" standing for SQL NULL.
    // SELECT * brings every column, so a column added to the schema must be added here as well.
    const RecordsDatabase::Row expected = {
        {"id", "1"}, {"uid", record.uid}, {"time", "2025-03-04T12:34:56.789Z"}, {"station", "line-7"},
        {"os_user", "operator"}, {"front_end", "cli"}, {"product", "AC912x OTP"},
        {"plugin_library", "/ws/libFusemill.so"}, {"plugin_version", "1.0.0.0"}, {"board_index", "4"},
        {"board", "Simulated Bench | /dev/x | Benchsim"}, {"chip_id", "AC9121"}, {"file_path", "/images/a.qmf"},
        {"file_sha256", std::string(64, 'a')}, {"operation", "Program"}, {"result", "-74"},
        {"result_name", "KV_MP_VERIFY_FAILED"}, {"status", "Program failed (KV_MP_VERIFY_FAILED)"},
        {"messages", R"(["File CRC 0x1\r\nRead CRC 0x2","second \"quoted\" text"])"}, {"duration_ms", "1234"},
        {"state", "done"}, {"seq", "1"}, {"pid", "<null>"}, {"process_start", "<null>"}, {"lot", "<null>"},
        {"work_order", "<null>"}, {"operator", "<null>"}, {"board_serial", "<null>"}, {"simulated", "<null>"},
        {"serial", "<null>"}};
    EXPECT_EQ(rows[0], expected);
}

TEST(RecordsStore, WhatAnOperationDidNotUseIsNull) {
    TempDir dir;
    RecordsStore store;
    ASSERT_TRUE(store.Open(dir.File("records.sqlite")));
    ProductionRecord record = Sample();
    // An empty string is how a record says that a text field was not used. Each of these must
    // become NULL in the file, not an empty text.
    record.chipId = record.filePath = record.fileSha256 = record.board = "";
    // Board index 0 is a real index, so "no board" is -1 in the record and NULL in the file.
    record.boardIndex = -1;
    record.messages.clear();
    ASSERT_TRUE(store.Insert(record));
    RecordsDatabase db(dir.File("records.sqlite"));
    // The store is still open here, so this also reads the file beside a live connection.
    const auto row = db.Rows("SELECT chip_id, file_path, file_sha256, board, board_index, messages FROM records")[0];
    // An empty message list is the exception: it is stored as the JSON array [] and not as NULL.
    EXPECT_EQ(row, (RecordsDatabase::Row{{"chip_id", "<null>"}, {"file_path", "<null>"}, {"file_sha256", "<null>"},
                                         {"board", "<null>"}, {"board_index", "<null>"}, {"messages", "[]"}}));
    std::vector<ProductionRecord> back;
    // The way back must undo the mapping: a NULL board_index becomes -1 again, not 0, and a NULL
    // text becomes an empty string.
    ASSERT_TRUE(store.Query({}, [&](const ProductionRecord& r) { back.push_back(r); }));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].boardIndex, -1);
    EXPECT_TRUE(back[0].chipId.empty());
}

TEST(RecordsStore, AQueryGivesBackWhatWasStored) {
    TempDir dir;
    RecordsStore store;
    ASSERT_TRUE(store.Open(dir.File("records.sqlite")));
    ProductionRecord record = Sample();
    ASSERT_TRUE(store.Insert(record));
    std::vector<ProductionRecord> back;
    // An empty filter matches every record. The callback gets one record at a time, so the test
    // keeps copies to look at after the query has ended.
    ASSERT_TRUE(store.Query({}, [&](const ProductionRecord& r) { back.push_back(r); }));
    ASSERT_EQ(back.size(), 1u);
    const ProductionRecord& r = back[0];
    // Compared field by field, so that a failure names the field that did not come back. A field
    // added to ProductionRecord needs its own line here.
    EXPECT_EQ(r.id, record.id);
    EXPECT_EQ(r.uid, record.uid);
    EXPECT_EQ(r.time, record.time);
    EXPECT_EQ(r.station, record.station);
    EXPECT_EQ(r.osUser, record.osUser);
    EXPECT_EQ(r.frontEnd, record.frontEnd);
    EXPECT_EQ(r.product, record.product);
    EXPECT_EQ(r.pluginLibrary, record.pluginLibrary);
    EXPECT_EQ(r.pluginVersion, record.pluginVersion);
    EXPECT_EQ(r.boardIndex, record.boardIndex);
    EXPECT_EQ(r.board, record.board);
    EXPECT_EQ(r.chipId, record.chipId);
    EXPECT_EQ(r.filePath, record.filePath);
    EXPECT_EQ(r.fileSha256, record.fileSha256);
    EXPECT_EQ(r.operation, record.operation);
    EXPECT_EQ(r.result, record.result);
    EXPECT_EQ(r.resultName, record.resultName);
    EXPECT_EQ(r.status, record.status);
    EXPECT_EQ(r.messages, record.messages);
    EXPECT_EQ(r.durationMs, record.durationMs);
}

// One filter and the ids it must return. The ids are the positions in the rows table of the test
// below, counted from 1, because each case fills a new file in that order.
struct FilterCase {
    const char* what;
    RecordFilter filter;
    std::vector<int> ids;  // of the records below, in the order returned
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FilterCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.what; }

class RecordsFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RecordsFilter, ReturnsTheMatchingRecordsOldestFirst) {
    TempDir dir;
    RecordsStore store;
    ASSERT_TRUE(store.Open(dir.File("records.sqlite")));
    // Stored out of time order: a query sorts by time.
    const struct {
        // Chosen for the edges: row 2 ends one millisecond before midnight, rows 3 and 4 lie
        // exactly on a midnight, and rows 1 and 5 share one time, which leaves the id to decide
        // their order.
        const char* time;
        const char* product;
        int result;
        RecordState state;
        const char* lot;
        const char* operation;
    } rows[] = {
        {"2025-03-04T10:00:00.000Z", "A", 0, RecordState::Done, "L1", "Program"},        // 1
        {"2025-03-03T23:59:59.999Z", "B", -74, RecordState::Done, "L1", "Verify"},       // 2
        {"2025-03-04T00:00:00.000Z", "A", -77, RecordState::Done, "", "Program"},        // 3
        {"2025-03-05T00:00:00.000Z", "B", 0, RecordState::Done, "L2", "Program"},        // 4
        {"2025-03-04T10:00:00.000Z", "B", -2, RecordState::Done, "L2", "Program"},       // 5
        {"2025-03-04T11:00:00.000Z", "A", -78, RecordState::Interrupted, "L1", "Program"},  // 6
        {"2025-03-04T12:00:00.000Z", "A", -78, RecordState::Running, "L1", "Program"},      // 7
    };
    for (const auto& row : rows) {
        // Starts from the sample and overrides only what the filters look at, so the other fields
        // cannot make a difference between the rows.
        ProductionRecord r = Sample();
        r.time = row.time;
        r.product = row.product;
        r.result = row.result;
        r.state = row.state;
        r.lot = row.lot;
        r.operation = row.operation;
        r.pid = 1;  // a running row whose process is still there (init)
        ASSERT_TRUE(store.Insert(r));
    }
    std::vector<int> ids;
    ASSERT_TRUE(store.Query(GetParam().filter, [&](const ProductionRecord& r) { ids.push_back(static_cast<int>(r.id)); }));
    // The vector comparison checks the order as well as the set. Without a filter the times give
    // 2, 3, 1, 5, 6, 7, 4, with 1 before 5 because their times are equal.
    EXPECT_EQ(ids, GetParam().ids);
    // A listing's rows are the same records.
    std::vector<int> scanned;
    // Scan takes the wanted columns, a callback that does nothing here, and one called for each
    // row. Cells are indexed by column constant and come as text with a size, so the id is turned
    // into a string by its length before it is parsed.
    ASSERT_TRUE(store.Scan(GetParam().filter, {RC_ID, RC_TIME}, [] {}, [&](const RecordRow& r) {
        scanned.push_back(std::stoi(std::string(r[RC_ID].text, r[RC_ID].size)));
    }));
    EXPECT_EQ(scanned, GetParam().ids);
}

// Worked from the rows above. Failed only gives 2, 3 and 5 by their negative results and 6 as
// interrupted, while 7 has the result -78 but is still running. Newest 3 takes the last three in
// time order, 6, 7 and 4, and does not turn them round. With product B, whose records are 2, 5 and
// 4, newest 2 gives 5 and 4, so the limit counts after the other filters. Product "b" finds
// nothing because the comparison heeds case.
INSTANTIATE_TEST_SUITE_P(Cases, RecordsFilter, ::testing::Values(
    FilterCase{"everything", {}, {2, 3, 1, 5, 6, 7, 4}},
    FilterCase{"since is inclusive", FilterWith([](RecordFilter& f) { f.since = "2025-03-04T00:00:00.000Z"; }), {3, 1, 5, 6, 7, 4}},
    FilterCase{"until is exclusive", FilterWith([](RecordFilter& f) { f.until = "2025-03-05T00:00:00.000Z"; }), {2, 3, 1, 5, 6, 7}},
    FilterCase{"one day", FilterWith([](RecordFilter& f) { f.since = "2025-03-04T00:00:00.000Z"; f.until = "2025-03-05T00:00:00.000Z"; }), {3, 1, 5, 6, 7}},
    FilterCase{"a product exactly", FilterWith([](RecordFilter& f) { f.product = "B"; }), {2, 5, 4}},
    FilterCase{"a product no record has", FilterWith([](RecordFilter& f) { f.product = "b"; }), {}},
    FilterCase{"a lot", FilterWith([](RecordFilter& f) { f.lot = "L2"; }), {5, 4}},
    FilterCase{"an operation", FilterWith([](RecordFilter& f) { f.operation = "Verify"; }), {2}},
    FilterCase{"failed only: the interrupted, never the running", FilterWith([](RecordFilter& f) { f.failedOnly = true; }), {2, 3, 5, 6}},
    FilterCase{"all filters at once", FilterWith([](RecordFilter& f) { f.since = "2025-03-04T00:00:00.000Z"; f.product = "B"; f.failedOnly = true; }), {5}},
    FilterCase{"the newest few, still oldest first", FilterWith([](RecordFilter& f) { f.newest = 3; }), {6, 7, 4}},
    FilterCase{"the newest of a filter", FilterWith([](RecordFilter& f) { f.product = "B"; f.newest = 2; }), {5, 4}}), CaseName());

TEST(RecordsUpgrade, AVersionOneFileIsUpgradedInPlaceKeepingItsRows) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    // Three rows in the old layout, written without the store. The product of the first one is
    // checked below to see that old content survives.
    WriteVersionOneRecordsFile(path, 3);
    RecordsStore store;
    // Open does the upgrade itself, with no separate call, and the file must take new records
    // straight afterwards.
    ASSERT_TRUE(store.Open(path)) << store.Error();
    ProductionRecord record = Sample();
    ASSERT_TRUE(store.Insert(record)) << store.Error();
    store.Close();

    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("PRAGMA user_version"), std::to_string(KV_RECORDS_SCHEMA_VERSION));
    const auto rows = db.Rows("SELECT id, uid, product FROM records ORDER BY id");
    // The three old rows and the one just inserted. Ordered by id, the new one is rows[3].
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> uids;
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("uid").size(), 32u) << "every old row gets its station-unique id";
        uids.push_back(row.at("uid"));
    }
    EXPECT_EQ(rows[0].at("product"), "Old");
    EXPECT_EQ(rows[3].at("uid"), record.uid);
    // std::unique only finds neighbours that are equal, so the uids have to be sorted first. If it
    // returns end(), nothing was dropped and all four differ.
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end()) << "no two alike";
    // Goes past the store with plain SQL and reuses the uid of the new record. The refusal has to
    // come from the database, so that it holds for an upgraded file whoever writes to it.
    EXPECT_THROW(db.Exec("INSERT INTO records (uid, time, station, os_user, front_end, operation, result, "
                         "result_name, status, duration_ms) VALUES ('" + record.uid +
                         "', 't', 's', 'u', 'cli', 'Read', 0, 'n', 's', 1)"),
                 std::runtime_error)
        << "the uid is unique in the file, so a record is never stored twice";

    // The new schema is the same whether made new or upgraded.
    RecordsStore fresh;
    ASSERT_TRUE(fresh.Open(dir.File("new.sqlite")));
    fresh.Close();
    RecordsDatabase made(dir.File("new.sqlite"));
    // Names and types of everything in the schema, such as tables and indexes. Something made only
    // for new files, or only by the upgrade, shows up as a difference.
    const std::string schema = "SELECT name, type FROM sqlite_master ORDER BY name";
    EXPECT_EQ(db.Rows(schema), made.Rows(schema));
    // Sorted by name because the position of a column may rightly differ: SQLite appends a column
    // added to an existing table at the end. The word notnull is quoted because it is an SQLite
    // keyword.
    const std::string columns = "SELECT name, type, \"notnull\" FROM pragma_table_info('records') ORDER BY name";
    EXPECT_EQ(db.Rows(columns), made.Rows(columns));
}

TEST(RecordsUpgrade, ANewerFileIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    {
        // Makes a good file of the current version. The block closes the store before the next
        // connection changes the journal mode, which SQLite allows only when no other connection
        // holds the file.
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
    }
    {
        RecordsDatabase db(path);
        // The checkpoint brings everything into the main file, and leaving WAL mode removes the
        // side file. After that the main file is the whole database, and both a changed byte and a
        // new "-wal" file can be seen. The version is set one higher than this code knows.
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE; PRAGMA user_version = " +
                std::to_string(KV_RECORDS_SCHEMA_VERSION + 1));
    }
    const std::string before = TempDir::Read(path);
    RecordsStore store;
    EXPECT_FALSE(store.Open(path));
    EXPECT_EQ(store.Failure(), RecordsFailure::Newer);
    // The message must name both versions, the one found in the file and the one known here.
    EXPECT_NE(store.Error().find("schema version " + std::to_string(KV_RECORDS_SCHEMA_VERSION + 1) +
                                 " is newer than version " + std::to_string(KV_RECORDS_SCHEMA_VERSION)),
              std::string::npos)
        << store.Error();
    ProductionRecord record = Sample();
    // A store whose Open was refused must not write later either, for instance by opening the file
    // again on its own.
    EXPECT_FALSE(store.Insert(record));
    EXPECT_EQ(store.Failure(), RecordsFailure::Newer) << "the reason stays";
    // Byte for byte, so even a changed header field counts as touching the file.
    EXPECT_EQ(TempDir::Read(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "not even switched to WAL";
}

struct DamageCase {
    const char* what;
    // Turns a good file of ten records into a damaged one.
    void (*damage)(const std::string& path);
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.what; }

class RecordsDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RecordsDamage, IsReportedAndNeverRewritten) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    {
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
        // 200 rows with a status of 200 characters make over 40,000 bytes, so the file spans many
        // 4096-byte pages and both halving it and overwriting pages hit real content.
        for (int i = 0; i < 200; ++i) {
            ProductionRecord r = Sample();
            r.status = std::string(200, 'x');
            ASSERT_TRUE(store.Insert(r));
        }
    }
    {
        RecordsDatabase db(path);
        // Moves everything from the write-ahead log into the main file and empties the log.
        // Otherwise good pages in the log could stand in for the damaged ones, and the damage
        // would go unseen.
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    GetParam().damage(path);
    // Taken after the damage: what must stay the same is the damaged file, which someone may still
    // want to rescue records from.
    const std::string before = TempDir::Read(path);
    RecordsStore store;
    ProductionRecord record = Sample();
    // Depending on the case, the damage may show when the file is opened or only when a record is
    // written. The && stops at the first failure, and either place is accepted as long as nothing
    // is stored.
    const bool stored = store.Open(path) && store.Insert(record);
    EXPECT_FALSE(stored);
    EXPECT_EQ(store.Failure(), RecordsFailure::Damaged) << store.Error();
    EXPECT_NE(store.Error().find("records file " + path + ": "), std::string::npos) << store.Error();
    // Closed before the comparison, because closing the last WAL connection may still write to the
    // main file, and that write has to be caught too.
    store.Close();
    EXPECT_EQ(TempDir::Read(path), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordsDamage, ::testing::Values(
    DamageCase{"not a database at all", [](const std::string& path) {
        // 8192 bytes of one letter have no SQLite header, so this file is not recognised as a
        // database in the first place.
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << std::string(8192, 'Z');
    }},
    DamageCase{"cut short", [](const std::string& path) {
        // The first half keeps a valid header, but pages that the header and the tables refer to
        // are gone.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    }},
    DamageCase{"a page overwritten", [](const std::string& path) {
        // The first page, with the header and the schema, stays intact. The file still looks like
        // a database, and only the bytes 4096 to 12287 are ruined.
        std::string bytes = TempDir::Read(path);
        // Page 2 onwards (4096-byte pages): the table's root and index pages.
        for (size_t i = 4096; i < 3 * 4096 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }}), CaseName());

TEST(RecordsStore, AFileThatIsNotThereIsMissingWhenNotToBeCreated) {
    TempDir dir;
    RecordsStore store;
    // The second argument false means "do not create". The check below makes sure that asking left
    // no empty file behind.
    EXPECT_FALSE(store.Open(dir.File("records.sqlite"), false));
    EXPECT_EQ(store.Failure(), RecordsFailure::Missing);
    EXPECT_FALSE(std::filesystem::exists(dir.File("records.sqlite")));
    // Creating is allowed here, but only the file is created, not the folders on the way. That is
    // reported as Unavailable and kept apart from Missing.
    EXPECT_FALSE(store.Open(dir.File("no/such/folder/records.sqlite")));
    EXPECT_EQ(store.Failure(), RecordsFailure::Unavailable) << store.Error();
}

}  // namespace

namespace {

// How far a server has the file's records: the mark the senders keep.
TEST(RecordsUploadMark, NeverGoesBackForOneServerAndStartsAgainForAnother) {
    TempDir dir;
    RecordsStore store;
    ASSERT_TRUE(store.Open(dir.File("records.sqlite")));
    for (int i = 0; i < 10; ++i) {
        ProductionRecord r = Sample();
        ASSERT_TRUE(store.Insert(r));
    }
    const std::string server = "postgresql://station@db/records";
    UploadMark mark;
    // A server that was never sent to is no error: the read succeeds and gives a mark of 0.
    ASSERT_TRUE(store.ReadUploadMark(server, mark));
    EXPECT_EQ(mark.lastId, 0) << "nothing sent yet";
    int64_t waiting = 0;
    ASSERT_TRUE(store.CountAfter(mark.lastId, waiting));
    EXPECT_EQ(waiting, 10);

    // The mark belongs to a server and an instance of its records. Within instance A it only
    // rises: 4, then 7, and a late 5 leaves it at 7. The new instance B replaces it even with a
    // lower value, so 7 becomes 0, and then rises again to 3.
    struct Step {
        const char* what;
        const char* instance;
        int64_t lastId;
        int64_t expected;
    } steps[] = {
        {"a first batch", "A", 4, 4},
        {"a later one", "A", 7, 7},
        {"a slower sender's older batch", "A", 5, 7},
        {"the server's records made anew", "B", 0, 0},
        {"its first batch", "B", 3, 3},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(store.MarkUploaded(server, step.instance, step.lastId, "2025-03-04T12:00:00.000Z")) << store.Error();
        ASSERT_TRUE(store.ReadUploadMark(server, mark));
        EXPECT_EQ(mark.lastId, step.expected) << step.what;
        EXPECT_EQ(mark.instance, step.instance) << step.what;
    }
    // A failure records its time and reason next to the mark. The mark itself stays at 3, so the
    // next pass goes on from the same record.
    ASSERT_TRUE(store.NoteUploadFailure(server, "2025-03-04T12:01:00.000Z", "connection refused"));
    ASSERT_TRUE(store.ReadUploadMark(server, mark));
    EXPECT_EQ(mark.lastId, 3) << "a failure keeps the mark";
    EXPECT_EQ(mark.error, "connection refused");
    EXPECT_EQ(mark.tried, "2025-03-04T12:01:00.000Z");
    ASSERT_TRUE(store.MarkUploaded(server, "B", 10, "2025-03-04T12:02:00.000Z"));
    ASSERT_TRUE(store.ReadUploadMark(server, mark));
    EXPECT_EQ(mark.error, "") << "a success clears it";

    // The same variable still holds 10 from the read before, so a read for an unknown server has
    // to reset it and not leave it as it was.
    ASSERT_TRUE(store.ReadUploadMark("postgresql://other/records", mark));
    EXPECT_EQ(mark.lastId, 0) << "each server its own mark";

    std::vector<int64_t> ids;
    // The first number is exclusive and the second is a count: after id 3, at most 4 records,
    // which gives 4 to 7.
    ASSERT_TRUE(store.QueryAfter(3, 4, [&](const ProductionRecord& r) { ids.push_back(r.id); }));
    EXPECT_EQ(ids, (std::vector<int64_t>{4, 5, 6, 7}));
    // Of the ten records, 8, 9 and 10 come after id 7.
    ASSERT_TRUE(store.CountAfter(7, waiting));
    EXPECT_EQ(waiting, 3);
}

}  // namespace
