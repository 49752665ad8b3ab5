// Every operation the host runs leaves one production record, read back
// here straight from the records file; a records file that cannot be used
// never stops an operation.
#include <filesystem>

#include "omniburn/records/StationIdentity.h"
#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// sha256 of the four bytes "abcd".
const char* kAbcdSha256 = "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589";

class HostRecords : public HostTest {
protected:
    std::string RecordsFile() const { return workspace + "/records.sqlite"; }
    // Opens the file anew for each call, while the host is still running, so a test sees what has
    // really been written by then. Ordering by id gives the rows in the order they were inserted;
    // a NULL column reads as "<null>".
    std::vector<RecordsDatabase::Row> Records() {
        RecordsDatabase db(RecordsFile());
        return db.Rows("SELECT * FROM records ORDER BY id");
    }
};

struct RecordCase {
    const char* what;
    std::string plugin;               // [TestPlugin] lines; ID=ABCD unless they set another
    HostOperation command;
    std::string operation;
    // The result code as text, since rows are read back as strings.
    std::string result;
    std::string status;
    std::string chipId;               // "<null>" when no ID is read
    // Whether the operation works with the loaded file. The test loads one in all cases, so this
    // decides if the record may name it.
    bool usesFile;
    // The messages column as JSON text: an array with one string for each message shown, "[]" for
    // none.
    std::string messages;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.what; }

class HostRecordPerOperation : public HostRecords, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(HostRecordPerOperation, HoldsWhatTheOperationDid) {
    const RecordCase& c = GetParam();
    Product("P", "ID=ABCD\nMemoryMap=Code:0:4\n" + c.plugin);
    StartWith("P");
    host->SetFrontEnd("window");
    // Given although no bridge board is set. The board columns must still be null below, so an
    // identity alone is not taken as proof that a board was there.
    host->SetBoardIdentity(3, "Simulated Bench | /dev/b3 | Benchsim");
    // Four known bytes, which fit the map Code:0:4 and give the fixed hash kAbcdSha256.
    const std::string image = dir.Write("image.bin", "abcd");
    Load(image);
    Run(Begin(c.command));

    const auto rows = Records();
    ASSERT_EQ(rows.size(), 1u) << "one record, and Load keeps none";
    const auto& r = rows[0];
    EXPECT_EQ(r.at("operation"), c.operation);
    EXPECT_EQ(r.at("result"), c.result);
    EXPECT_EQ(r.at("status"), c.status);
    // Compared with the view too, so the record and the screen cannot drift apart even if the
    // expected text above is changed.
    EXPECT_EQ(r.at("status"), view.LastStatus().text) << "the status the operator saw";
    EXPECT_EQ(r.at("chip_id"), c.chipId);
    EXPECT_EQ(r.at("messages"), c.messages);
    EXPECT_EQ(r.at("product"), "P");
    EXPECT_EQ(r.at("front_end"), "window");
    EXPECT_EQ(r.at("plugin_library"), workspace + "/libTestPlugin.so");
    // The four hex digits of 0x1000 come out as the four parts of the version.
    EXPECT_EQ(r.at("plugin_version"), "1.0.0.0") << "the test plug-in's packed version 0x1000";
    EXPECT_EQ(r.at("board_index"), "<null>") << "no board was connected";
    EXPECT_EQ(r.at("board"), "<null>");
    EXPECT_EQ(r.at("file_path"), c.usesFile ? image : "<null>");
    EXPECT_EQ(r.at("file_sha256"), c.usesFile ? kAbcdSha256 : "<null>");
    EXPECT_EQ(r.at("station"), KVStationName());
    EXPECT_EQ(r.at("os_user"), KVOsUserName());
    // A form such as YYYY-MM-DDTHH:MM:SS.mmmZ takes exactly 24 characters. Equal length and the
    // closing Z are what let times be compared as plain text, as the next test does.
    EXPECT_EQ(r.at("time").size(), 24u) << r.at("time");
    EXPECT_EQ(r.at("time").back(), 'Z');
    EXPECT_GE(std::stoll(r.at("duration_ms")), 0);
    EXPECT_EQ(r.at("uid").size(), 32u);

    ASSERT_EQ(view.Outcomes().size(), 1u);
    // The outcome handed to the view must lead back to the stored row by both keys, id and uid.
    const OperationOutcome outcome = view.Outcomes()[0];
    EXPECT_TRUE(outcome.recorded);
    EXPECT_EQ(std::to_string(outcome.recordId), r.at("id"));
    EXPECT_EQ(outcome.recordUid, r.at("uid"));
    EXPECT_EQ(outcome.recordError, "");
}

// The operation column keeps the command while the status names the step that failed: with
// ReadID=-77 the record says "Program" and "Check ID failed", and holds the ID because the device
// did answer. With ReadID=-7 there is no ID to keep. The blank check text has two lines: the
// status takes the first, the messages keep both, with the line break turned into \r\n. Erase,
// Blank Check, Read and Dump read no ID, so theirs is null.
INSTANTIATE_TEST_SUITE_P(Cases, HostRecordPerOperation, ::testing::Values(
    RecordCase{"read id", "", HostOperation::ReadId, "Read ID", "0", "Read ID successfully", "ABCD", false, "[]"},
    RecordCase{"a failed read id", "ReadID=-7\n", HostOperation::ReadId, "Read ID", "-7",
               "Read ID failed (KV_BB_ADDRESS_NACK)", "<null>", false, "[]"},
    RecordCase{"blank check with the plug-in's text", "BlankCheck=-75\nErrorMessage=not blank\\nat 0x10\n",
               HostOperation::BlankCheck, "Blank Check", "-75", "Blank check failed (KV_MP_BLANK_CHECK_FAILED): not blank",
               "<null>", false, R"(["not blank\r\nat 0x10"])"},
    RecordCase{"erase", "", HostOperation::Erase, "Erase", "0", "Erase successfully", "<null>", false, "[]"},
    RecordCase{"program", "InfoMessage=done\n", HostOperation::Program, "Program", "0", "Program successfully",
               "ABCD", true, R"(["done"])"},
    RecordCase{"verify failing", "VerifyBlock=-74\n", HostOperation::Verify, "Verify", "-74",
               "Verify failed (KV_MP_VERIFY_FAILED)", "ABCD", true, "[]"},
    RecordCase{"program stopped by the id check", "ReadID=-77\n", HostOperation::Program, "Program", "-77",
               "Check ID failed (KV_MP_ID_MISMATCH)", "ABCD", true,
               R"(["ID mismatsh: \r\nFile ID = \r\nDevice ID = ABCD"])"},
    RecordCase{"read", "", HostOperation::Read, "Read", "0", "Read successfully", "<null>", false, "[]"},
    RecordCase{"dump", "", HostOperation::Dump, "Dump", "0", "Dump successfully", "<null>", false, "[]"},
    RecordCase{"dry run", "", HostOperation::DryRun, "Dry Run", "0", "Dry run successfully", "ABCD", true, "[]"},
    RecordCase{"detect", "", HostOperation::Detect, "Detect", "0", "Detect ID successfully", "ABCD", false,
               "[]"}), CaseName());

TEST_F(HostRecords, ACancelledProgramKeepsNoRecordAndOperationsFollowInOrder) {
    Product("P", "ID=ABCD\nMemoryMap=Code:0:4\n");
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Bin("image.bin", 4));
    // Without its worker a Program ends after its ID check, before anything reaches the chip.
    host->Initialize(KVToWide(workspace), HostWorker::None);
    Select("P");
    view.Clear();
    EXPECT_FALSE(host->Program());
    // Program answers false, yet the view still hears of the job, and as Cancelled rather than
    // failed.
    EXPECT_EQ(view.Jobs().back().phase, JobPhase::Cancelled);
    // Without the second argument the host gets its worker back, which Erase needs; the product is
    // then selected again to load its plug-in.
    host->Initialize(KVToWide(workspace));
    Select("P");
    ASSERT_TRUE(host->ReadId());
    Run(host->Erase());
    const auto rows = Records();
    // Two rows, so neither the cancelled Program nor the ID check it made on the way left a
    // record.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("operation"), "Read ID");
    EXPECT_EQ(rows[1].at("operation"), "Erase");
    // Less or equal, as both operations may fall within the same millisecond.
    EXPECT_LE(rows[0].at("time"), rows[1].at("time"));
}

TEST_F(HostRecords, TheRecordsFileCanBeNamedByTheEnvironment) {
    const std::string elsewhere = dir.File("line/records.sqlite");
    std::filesystem::create_directories(dir.File("line"));
    // Has to be set before the host starts, which is when the path is taken over. It is unset
    // right after the start so that later tests in this process get their default file, and the
    // host must keep the path regardless.
    setenv("OMNIBURN_RECORDS_FILE", elsewhere.c_str(), 1);
    Product("P", "ID=ABCD\n");
    StartWith("P");
    unsetenv("OMNIBURN_RECORDS_FILE");
    EXPECT_EQ(host->RecordsFile(), elsewhere);
    ASSERT_TRUE(host->ReadId());
    // The override replaces the default file; nothing is written to the workspace as well.
    EXPECT_FALSE(std::filesystem::exists(RecordsFile()));
    RecordsDatabase db(elsewhere);
    EXPECT_EQ(db.Value("SELECT operation FROM records"), "Read ID");
}

struct UnusableCase {
    const char* what;
    // Puts something unusable at the path of the records file. It is a plain function pointer, so
    // a case can use a lambda only if it captures nothing.
    void (*spoil)(HostRecords& test, const std::string& path);
    // A part of the expected error, looked for anywhere in the text, so the rest of the wording
    // may vary.
    std::string reason;
};

void PrintTo(const UnusableCase& c, std::ostream* out) { *out << c.what; }

class HostUnusableRecords : public HostRecords, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(HostUnusableRecords, NeverStopProgrammingAndAreSaidLoudly) {
    Product("P", "ID=ABCD\n");
    StartWith("P");
    // Spoiled after the host has started but before its first recorded operation, so the trouble
    // is met while recording and not at start-up.
    GetParam().spoil(*this, RecordsFile());
    Load(dir.Write("image.bin", "abcd"));
    view.Clear();
    Run(host->Program());
    EXPECT_EQ(CountCalls("P", "ProgramBlock"), 1) << "the chip is programmed all the same";
    EXPECT_EQ(view.LastStatus().text, "Program successfully");
    ASSERT_EQ(view.Outcomes().size(), 1u);
    const OperationOutcome outcome = view.Outcomes()[0];
    EXPECT_FALSE(outcome.recorded);
    // The error must name the full path, so the operator knows which file to put right.
    EXPECT_NE(outcome.recordError.find("records file " + RecordsFile() + ": "), std::string::npos)
        << outcome.recordError;
    EXPECT_NE(outcome.recordError.find(GetParam().reason), std::string::npos) << outcome.recordError;
    EXPECT_TRUE(outcome.recordDeferred) << "the spool beside the file took it";
    // rfind with position 0 matches at the start of the text or not at all, so this checks that
    // the warning begins with these words.
    EXPECT_EQ(outcome.RecordTrouble().rfind("RECORD DEFERRED: records file " + RecordsFile(), 0), 0u);
    const std::vector<std::string> events = view.Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "status Program successfully") << "the status first, then the news";
    EXPECT_EQ(events.back(), "job Program PASS");

    // Put right while the host runs: the next operation is recorded, and the deferred one moves in with it.
    std::filesystem::remove_all(RecordsFile());
    // Any recorded operation would do to bring the deferred record in; Read ID is over when it
    // returns, so no wait is needed.
    ASSERT_TRUE(host->ReadId());
    EXPECT_TRUE(view.Outcomes().back().recorded) << view.Outcomes().back().recordError;
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The deferred record goes in ahead of the new one and keeps the uid the operator was given,
    // so rows by id still follow the order of work: Program, then Read ID.
    EXPECT_EQ(records[0].at("uid"), outcome.recordUid);
    EXPECT_EQ(records[0].at("operation"), "Program");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostUnusableRecords, ::testing::Values(
    UnusableCase{"a damaged file", [](HostRecords&, const std::string& path) {
        // The content must not be empty: SQLite takes an empty file for a new database, while 4096
        // bytes of 'x' have no valid header and are refused.
        std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    }, "file is not a database"},
    UnusableCase{"a newer file", [](HostRecords&, const std::string& path) {
        RecordsDatabase db(path);
        // A sound SQLite file that opens without trouble, so the version number has to be checked
        // for it to be refused.
        db.Exec("CREATE TABLE records (id INTEGER PRIMARY KEY); PRAGMA user_version = 9");
    }, "schema version 9 is newer"},
    UnusableCase{"a folder in its place", [](HostRecords&, const std::string& path) {
        // A folder passes a test for existence but cannot be opened as a database. It is also why
        // the test clears the path with remove_all, which takes files and folders alike.
        std::filesystem::create_directories(path);
    }, "unable to open"}), CaseName());

}  // namespace
