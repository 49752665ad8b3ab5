// Sending a station's records to a real server: every field as the file
// holds it, nothing twice however often a batch goes, and the reasons a
// pass fails, with the records left waiting.
#include "omniburn/recordserver/RecordsUploader.h"
#include "tests/omniburn/recordserver/ServerFixture.h"
#include "tests/support/CaseName.h"

namespace {

class Uploader : public ServerFixture {
protected:
    // Opens the file and makes a new uploader for every call, like a separate run of the program.
    // Between two calls only the station's file and the server remember anything. With inFile the
    // setting is parsed as one that came from a file, which may not hold a password.
    UploadPass Send(const std::string& path, const std::string& url, bool fromStart = false, bool inFile = false) {
        RecordsStore store;
        EXPECT_TRUE(store.Open(path)) << store.Error();
        RecordsUploader uploader(KVParseServerAddress(url, "the test", !inFile));
        return uploader.SendPending(store, true, fromStart);
    }
    // Reads the mark through a store of its own. Marks are kept under the address as shown, so
    // callers have to pass that form and not the full setting.
    static UploadMark Mark(const std::string& path, const std::string& shown) {
        RecordsStore store;
        UploadMark mark;
        EXPECT_TRUE(store.Open(path) && store.ReadUploadMark(shown, mark)) << store.Error();
        return mark;
    }
};

TEST_F(Uploader, SendsEveryFieldAsTheFileHoldsIt) {
    const std::string path = StationFile("st-1", 20);
    {
        // What a record may carry beyond the common: no board, file or chip, odd bytes, no messages.
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
        ProductionRecord r = StationRecord("st-1", 99);
        r.boardIndex = -1;
        r.board = r.chipId = r.filePath = r.fileSha256 = r.product = "";
        r.messages.clear();
        // Characters with a meaning in some text form of a row: quotes in SQL, tabs and
        // backslashes in COPY, braces and commas in arrays. The bytes in the middle are a euro
        // sign in UTF-8.
        r.status = "Read failed ('quoted' \"text\", tab\t, \xE2\x82\xAC, back\\slash, {braces}, comma,)";
        ASSERT_TRUE(store.Insert(r));
    }
    const UploadPass pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    // 20 from StationFile and the one added above.
    EXPECT_EQ(pass.sent, 21);
    EXPECT_EQ(pass.stored, 21);
    EXPECT_EQ(pass.pending, 0);
    EXPECT_EQ(ServerRecords(), FileRecords(path));
    // Only the added record has neither a product nor a board, so exactly one row matches. Empty
    // strings or -1 on the server would give none.
    EXPECT_EQ(server->Sql("SELECT count(*) FROM omniburn.records WHERE product IS NULL AND board_index IS NULL"
                          " AND messages = '[]'::jsonb",
                          "line"),
              "1")
        << "what the operation did not use is NULL on the server too";
}

// A running record waits until it has ended; an interrupted one goes as the
// failure it is.
TEST_F(Uploader, ARecordIsSentOnceItHasEndedInterruptedToo) {
    const std::string path = StationFile("st-1", 2);
    ProductionRecord running = StationRecord("st-1", 7);
    {
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
        running.state = RecordState::Running;
        // Process 1 exists as long as the system runs, so the row cannot be taken for one left
        // behind by a dead process.
        running.pid = 1;  // a process that is there
        running.status = "Program running";
        ASSERT_TRUE(store.Insert(running));
    }
    UploadPass pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(pass.sent, 2) << "not the running one";
    // A running record is not counted as waiting either, so the pass reports that nothing is left
    // to do.
    EXPECT_EQ(pass.pending, 0);
    {
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
        // Found by its uid, the row changes from running to interrupted and takes the given
        // status, which the server must show below.
        ASSERT_TRUE(store.Interrupt(running.uid, "Program failed (killed by signal 9)", "the gang says so"));
    }
    pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    // Just the one that has ended since. The first pass must not have marked it as sent, and the
    // two older ones do not go again.
    EXPECT_EQ(pass.sent, 1);
    EXPECT_EQ(server->Sql("SELECT state || ' ' || status FROM omniburn.records WHERE uid = '" + running.uid + "'", "line"),
              "interrupted Program failed (killed by signal 9)");
}

TEST_F(Uploader, TextTheServerCannotHoldIsReplacedNotRefused) {
    const std::string path = dir.File("st.sqlite");
    RecordsStore store;
    ASSERT_TRUE(store.Open(path));
    ProductionRecord r = StationRecord("st", 1);
    // The bytes FF and FE never occur in UTF-8, and a PostgreSQL database in UTF-8 refuses text
    // that holds them.
    r.board = "board \xFF\xFE";
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // PostgreSQL text cannot hold that byte.
    r.status = std::string("Read failed\0here", 16);
    r.messages = {std::string("chip said \0\x01", 12)};
    ASSERT_TRUE(store.Insert(r));
    const UploadPass pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    // Each bad byte becomes one replacement character, EF BF BD, so the board ends in two. In the
    // messages the zero byte is replaced as well, while the byte 01 is allowed in JSON and stays,
    // written as an escape.
    EXPECT_EQ(server->Sql("SELECT board || '|' || messages::text FROM omniburn.records", "line"),
              "board \xEF\xBF\xBD\xEF\xBF\xBD|[\"chip said \xEF\xBF\xBD\\u0001\"]");
}

TEST_F(Uploader, ABatchThatGoesAgainIsKeptOnce) {
    const std::string path = StationFile("st-1", 30);
    ASSERT_TRUE(Send(path, server->Url("line")).ok);
    // The mark lost, as if the station stopped after the server's commit;
    // new records behind the ones the server has.
    RecordsDatabase(path).Exec("UPDATE uploads SET last_id = 10");
    StationFile("st-1", 5, 30);
    UploadPass pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    // The file holds 35 records and the mark says 10, so 11 to 35 go. The server already has 11 to
    // 30 and stores only the 5 new ones.
    EXPECT_EQ(pass.sent, 25);
    EXPECT_EQ(pass.stored, 5) << "the server had the first 20";
    pass = Send(path, server->Url("line"), true);
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(pass.sent, 35) << "everything, when asked";
    EXPECT_EQ(pass.stored, 0);
    EXPECT_EQ(ServerCount(), "35");
    EXPECT_EQ(ServerRecords(), FileRecords(path)) << "every field, whichever way a record went";
    // Sending from the start must leave the mark at the last record and not at an earlier batch.
    EXPECT_EQ(Mark(path, KVParseServerAddress(server->Url("line"), "", true).shown).lastId, 35);
}

TEST_F(Uploader, ManyRecordsGoInBatchesEachMarked) {
    const std::string path = dir.File("st.sqlite");
    {
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
    }
    {
        RecordsDatabase db(path);
        // One transaction for all rows. Committing 12,345 times one by one would make the test
        // very slow.
        db.Exec("BEGIN");
        for (int i = 0; i < 12'345; ++i) {
            const ProductionRecord r = StationRecord("st", i);
            // Written with plain SQL for speed, so it has to supply what Insert normally does,
            // such as a uid: 16 random bytes as 32 lowercase hex digits.
            db.Exec("INSERT INTO records (uid, time, station, os_user, front_end, operation, result, result_name,"
                    " status, messages, duration_ms) VALUES (lower(hex(randomblob(16))), '" + r.time +
                    "', 'st', 'op', 'cli', 'Program', 0, 'KV_MP_SUCCESS', 'Program successfully', '[]', 1)");
        }
        db.Exec("COMMIT");
    }
    const UploadPass pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(pass.sent, 12'345);
    EXPECT_EQ(ServerCount(), "12345");
    // Together with the count above, the lowest and highest id show that the batches joined up
    // with nothing lost at their edges.
    EXPECT_EQ(server->Sql("SELECT min(station_id) || '-' || max(station_id) FROM omniburn.records", "line"), "1-12345");
}

TEST_F(Uploader, AServerWhoseRecordsWereMadeAnewGetsEverything) {
    const std::string path = StationFile("st-1", 5);
    ASSERT_TRUE(Send(path, server->Url("line")).ok);
    // The server forgets everything while the station's file still has its mark at 5. Going by the
    // mark alone, only the 2 new records would be sent. All 7 must go.
    server->Sql("DROP SCHEMA omniburn CASCADE", "line");
    StationFile("st-1", 2, 5);
    const UploadPass pass = Send(path, server->Url("line"));
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(pass.sent, 7);
    EXPECT_EQ(ServerRecords(), FileRecords(path));
}

TEST_F(Uploader, ASenderNoticesRecordsMadeAnewBetweenItsPasses) {
    // As the window's sender: one uploader, pass after pass.
    const std::string path = StationFile("st-1", 5);
    RecordsStore store;
    ASSERT_TRUE(store.Open(path));
    RecordsUploader uploader(KVParseServerAddress(server->Url("line"), "", true));
    // From here on the uploader may remember that the schema is there and where its mark stands.
    // Both are about to become wrong.
    ASSERT_TRUE(uploader.SendPending(store, false).ok);
    server->Sql("DROP SCHEMA omniburn CASCADE", "line");
    StationFile("st-1", 2, 5);
    // The same uploader has to recover within this one pass: make the schema again and start from
    // the first record.
    UploadPass pass = uploader.SendPending(store, false);
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(pass.sent, 7);
    EXPECT_EQ(ServerRecords(), FileRecords(path)) << "the records sent before are sent again";

    // Made anew by someone else between two passes, without a failure to tell.
    RecordsUploader other(KVParseServerAddress(server->Url("line"), "", true));
    server->Sql("DROP SCHEMA omniburn CASCADE", "line");
    RecordsStore empty;
    ASSERT_TRUE(empty.Open(dir.File("empty.sqlite")));
    // A pass with nothing to send still makes the schema. So the tables are there again, but empty
    // and not the ones the first uploader knew.
    ASSERT_TRUE(other.SendPending(empty, true).ok);
    StationFile("st-1", 1, 7);
    // Inserting only the eighth record would succeed without any error. The comparison with the
    // file shows whether the seven before it were sent again too.
    pass = uploader.SendPending(store, false);
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(ServerRecords(), FileRecords(path));
}

// Why a pass fails: the reason names the server as shown, never a password,
// and the records wait.
struct FailureCase {
    const char* what;
    // Prepares the server and gives the setting to send with.
    std::string (*setting)(PostgresServer& server, TempDir& dir);
    bool inFile;         // the setting as a file would hold it
    const char* reason;  // part of the error
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class UploaderFailure : public Uploader, public ::testing::WithParamInterface<FailureCase> {
protected:
    // Replaces the fixture's own start, because the password cases mean nothing unless the server
    // asks for one.
    void SetUp() override { StartServer({.passwords = true}); }
};

TEST_P(UploaderFailure, LeavesTheRecordsWaitingAndSaysWhy) {
    const FailureCase& c = GetParam();
    server->Sql("CREATE ROLE station LOGIN PASSWORD 'right-s3cret'", "line");
    // Runs after the role exists, since some cases grant rights to it, and before the station's
    // file is made.
    const std::string setting = c.setting(*server, dir);
    const std::string path = StationFile("st-1", 4);
    const UploadPass pass = Send(path, setting, false, c.inFile);
    EXPECT_FALSE(pass.ok);
    EXPECT_EQ(pass.pending, 4);
    EXPECT_NE(pass.error.find(c.reason), std::string::npos) << pass.error;
    // The right and the wrong password share this part, so one search finds either of them in the
    // message.
    EXPECT_EQ(pass.error.find("s3cret"), std::string::npos) << pass.error;
    // The setting is parsed again only for its shown form, under which the failure was noted. This
    // holds even for the setting that was refused because of its password.
    const UploadMark mark = Mark(path, KVParseServerAddress(setting, "", true).shown);
    EXPECT_EQ(mark.lastId, 0);
    EXPECT_EQ(mark.error, pass.error) << "kept in the file for records --pending";
    // A time such as 2025-03-04T12:34:56.789Z has 24 characters.
    EXPECT_EQ(mark.tried.size(), 24u) << mark.tried;
}

// One line in libpq's password file format, for any host, port and database but only the user
// station. libpq ignores the file if the group or others have access to it, hence the mode 0600.
std::string PassFile(TempDir& dir, const std::string& password) {
    const std::string path = dir.Write("pgpass", "*:*:*:station:" + password + "\n");
    chmod(path.c_str(), 0600);
    return path;
}

INSTANTIATE_TEST_SUITE_P(Cases, UploaderFailure, ::testing::Values(
    FailureCase{"a wrong password", [](PostgresServer& s, TempDir& d) {
        return s.Url("line", "station", "passfile=" + PassFile(d, "wrong-s3cret"));
    }, false, "password authentication failed for user \"station\""},
    FailureCase{"no password at all", [](PostgresServer& s, TempDir& d) {
        // This file is never written, so libpq finds no password to send.
        return s.Url("line", "station", "passfile=" + d.File("none"));
    }, false, "no password supplied"},
    FailureCase{"a password in the workspace's file", [](PostgresServer& s, TempDir&) {
        return s.Url("line", "station", "password=right-s3cret");
    }, true, "holds a password"},
    FailureCase{"no right to make the schema", [](PostgresServer& s, TempDir& d) {
        s.Sql("REVOKE CREATE ON SCHEMA public FROM PUBLIC", "line");
        // The password is right, so the login works and the pass fails later: making a schema
        // needs the CREATE right on the database, which station was not given.
        return s.Url("line", "station", "passfile=" + PassFile(d, "right-s3cret"));
    }, false, "permission denied for database line"},
    FailureCase{"no right to insert", [](PostgresServer& s, TempDir& d) {
        // The owner makes the schema first with an empty pass. station may then look at it but has
        // no right to insert, so the failure comes at the records themselves.
        RecordsUploader owner(KVParseServerAddress(s.Url("line"), "", true));
        RecordsStore empty;
        empty.Open(d.File("empty.sqlite"));
        owner.SendPending(empty, true);
        s.Sql("GRANT USAGE ON SCHEMA omniburn TO station; GRANT SELECT ON omniburn.schema TO station", "line");
        return s.Url("line", "station", "passfile=" + PassFile(d, "right-s3cret"));
    }, false, "permission denied for table records"},
    FailureCase{"no server there", [](PostgresServer& s, TempDir& d) {
        // A host that is a path means a Unix socket in that folder. The folder exists but no
        // server has a socket there, so connecting fails at once.
        return "postgresql://station@/line?host=" + d.Path().string() + "&port=" + std::to_string(s.Port());
    }, false, "No such file or directory"},
    FailureCase{"no such database", [](PostgresServer& s, TempDir& d) {
        return s.Url("elsewhere", "station", "passfile=" + PassFile(d, "right-s3cret"));
    }, false, "database \"elsewhere\" does not exist"}), CaseName());

// The rights README.md gives a station's user are enough, and a reader's
// let it read and nothing else.
TEST_F(Uploader, TheDocumentedRightsAreEnough) {
    // The line's owner makes the schema once, with the first sync.
    server->Sql("CREATE ROLE omniburn_owner LOGIN; GRANT CREATE ON DATABASE line TO omniburn_owner", "line");
    {
        RecordsStore empty;
        ASSERT_TRUE(empty.Open(dir.File("empty.sqlite")));
        RecordsUploader owner(KVParseServerAddress(server->Url("line", "omniburn_owner"), "", true));
        const UploadPass made = owner.SendPending(empty, true);
        ASSERT_TRUE(made.ok) << made.error;
    }
    // station may insert into records but not read them, so sending must work without a look at
    // the table. auditor gets the opposite. Both need to read omniburn.schema, which a pass uses
    // before it sends.
    server->Sql("CREATE ROLE station LOGIN; CREATE ROLE auditor LOGIN;"
                "GRANT USAGE ON SCHEMA omniburn TO station, auditor;"
                "GRANT SELECT ON omniburn.schema TO station, auditor;"
                "GRANT INSERT ON omniburn.records TO station;"
                "GRANT SELECT ON omniburn.records TO auditor;",
                "line");
    const std::string path = StationFile("st-1", 3);
    UploadPass pass = Send(path, server->Url("line", "station"));
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(ServerCount(), "3");
    // The auditor gets as far as the records table and is refused there, which shows that its
    // right to read does not let it write.
    pass = Send(StationFile("st-2", 1), server->Url("line", "auditor"));
    EXPECT_FALSE(pass.ok);
    EXPECT_NE(pass.error.find("permission denied for table records"), std::string::npos) << pass.error;
}

}  // namespace
