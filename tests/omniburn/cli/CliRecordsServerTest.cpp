// omniburn-cli with the line's records server: `records sync` sends what
// the operations recorded, `records --pending` says what waits and why,
// `records --server` answers as the file does; and whatever the server
// does, programming goes on as before.
#include <nlohmann/json.hpp>

#include "omniburn/recordserver/ServerSchema.h"
#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/PostgresServer.h"

namespace {

using json = nlohmann::json;

// Runs the CLI against a real PostgreSQL server made anew for each test, and compares what the
// local records file holds with what reaches the server. SetUp creates the database, a login role
// and the environment that points the CLI at them; tests then change that environment, the
// workspace's ini file or the server between runs. Operations write to the local file first, and
// records sync carries them over, so a test must sync before it expects rows on the server. The
// parameterized part repeats one scenario under several kinds of server trouble.
class CliRecordsServer : public CliBench {
protected:
    void SetUp() override {
        CliBench::SetUp();
        server = std::make_unique<PostgresServer>(PostgresServer::Options{.passwords = true});
        server->CreateDatabase("line");
        // The role gets CREATE on the database because the first sync makes the omniburn schema
        // under this login.
        server->Sql("CREATE ROLE station LOGIN PASSWORD 'right-s3cret'; GRANT CREATE ON DATABASE line TO station");
        // The URL carries no password; PGPASSWORD supplies it, so tests can change or drop either
        // one alone.
        url = server->Url("line", "station");
        environment["OMNIBURN_RECORDS_SERVER"] = url;
        environment["PGPASSWORD"] = "right-s3cret";
        image = Image("image.qmf", "00000000");
    }
    // The URL as every message shows it.
    std::string Shown() const { return "postgresql://station@/line?host=" + server->Folder() + "&port=5432"; }
    // The CSV lines of a listing without its first column (the row id, the file's or the server's).
    static std::vector<std::string> WithoutIds(const std::string& csv) {
        // Each kept line starts at its first comma: "2,ab\r\n" becomes ",ab". The header goes
        // through the same cut and counts as a line, so two records give three entries.
        std::vector<std::string> lines;
        for (size_t from = 0, at; (at = csv.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(csv.substr(csv.find(',', from), at - csv.find(',', from)));
        return lines;
    }

    std::unique_ptr<PostgresServer> server;
    std::string url;
    std::string image;
};

TEST_F(CliRecordsServer, SyncSendsWhatOperationsRecordedAndTheServerListsItAsTheFileDoes) {
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", image}).status, 0);
    // A failed operation is recorded too, so two records wait after this line.
    ASSERT_EQ(Cli({"--board", "1", "read-id", "-p", "Bench"}).status, 5);
    CliResult r = Cli({"records", "--pending", "--format", "csv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(WithoutIds(r.out).size(), 3u) << "a header and two records" << r.out;
    // The note on what waits goes to standard error, which keeps the CSV on standard output clear
    // of it.
    EXPECT_EQ(r.err, "omniburn-cli: 2 records wait for " + Shown() + "\n");

    r = Cli({"records", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 sent, 2 new, to " + Shown() + "; 0 wait\n");
    r = Cli({"records", "--pending"});
    EXPECT_EQ(r.err, "omniburn-cli: nothing waits for " + Shown() + "\n");

    const CliResult local = Cli({"records", "--format", "csv"});
    const CliResult remote = Cli({"records", "--server", "--format", "csv"});
    EXPECT_EQ(remote.status, 0) << remote.err;
    // Row ids are given out by each database on its own, so only the remaining columns can be
    // compared.
    EXPECT_EQ(WithoutIds(remote.out), WithoutIds(local.out));
    const CliResult failed = Cli({"records", "--server", "--failed", "--format", "json"});
    const json records = json::parse(failed.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["result_name"], "KV_BB_ADDRESS_NACK");
    const json object = json::parse(Cli({"--json", "records", "--server", "--since", "1h"}).out);
    EXPECT_EQ(object["records_server"], Shown());
    EXPECT_EQ(object["records"].size(), 2u);
    EXPECT_EQ(object["records"][0]["file_path"], image);

    // --all sends records again that the server already has: sent counts both, stored counts only
    // new ones, and the table still holds two rows.
    r = Cli({"--json", "records", "sync", "--all"});
    const json sync = json::parse(r.out);
    EXPECT_EQ(sync["sent"], 2);
    EXPECT_EQ(sync["stored"], 0) << "the server keeps each record once";
    EXPECT_EQ(server->Sql("SELECT count(*) FROM omniburn.records", "line"), "2");
}

TEST_F(CliRecordsServer, TheServerIsKnownByItsRecordsNotByHowTheSettingSpellsIt) {
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", image}).status, 0);
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
    ASSERT_EQ(Cli({"records", "sync"}).out, "2 sent, 2 new, to " + Shown() + "; 0 wait\n");
    // The same server, another TLS mode and another spelling of its port.
    environment["OMNIBURN_RECORDS_SERVER"] = url + "&sslmode=disable&connect_timeout=9";
    // Were the sent state kept per URL text, the changed setting would look like a new server and
    // both records would go out again.
    CliResult r = Cli({"records", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind with position 0 tests for a prefix, so the server name after it is left open under
    // this other spelling.
    EXPECT_EQ(r.out.rfind("0 sent, 0 new, to ", 0), 0u) << "nothing again: " << r.out;
    EXPECT_NE(r.out.find("; 0 wait"), std::string::npos) << r.out;
    r = Cli({"records", "--pending"});
    EXPECT_NE(r.err.find("nothing waits for "), std::string::npos) << r.err;
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
    r = Cli({"records", "sync"});
    EXPECT_EQ(r.out.rfind("1 sent, 1 new, to ", 0), 0u) << r.out;
    // Three records exist by now, two from the first sync and one from the second; all are sent,
    // none is new.
    r = Cli({"records", "sync", "--all"});
    EXPECT_EQ(r.out.rfind("3 sent, 0 new, to ", 0), 0u) << "a pass says that none were new: " << r.out;
    EXPECT_EQ(server->Sql("SELECT count(*) FROM omniburn.records", "line"), "3");
}

TEST_F(CliRecordsServer, AListingTheServerRefusesWritesNothingOnStandardOutput) {
    // A record is left in the local file first, so a listing that fell back to that file would
    // show up in the output.
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
    server->Stop();
    for (const char* format : {"csv", "json", "table"}) {
        const CliResult r = Cli({"records", "--server", "--format", format});
        EXPECT_EQ(r.status, 6) << format;
        // Even a CSV header or an empty JSON array would count as output here.
        EXPECT_EQ(r.out, "") << format << ": a redirected report must not look empty but fine";
    }
}

TEST_F(CliRecordsServer, TheWorkspaceSettingNamesTheServerButMayNotHoldItsPassword) {
    // Without the variable, the ini file is the only place that names the server.
    environment.erase("OMNIBURN_RECORDS_SERVER");
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
    dir.Write("workspace/Workspace.ini", "[Records]\nServer=" + url + "\n");
    CliResult r = Cli({"records", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server->Sql("SELECT operation FROM omniburn.records", "line"), "Read ID");

    // PGPASSWORD goes as well, so the password in the ini file is the only one on offer, and the
    // refusal cannot be hidden by another source.
    environment.erase("PGPASSWORD");
    dir.Write("workspace/Workspace.ini", "[Records]\nServer=" + url + "&password=right-s3cret\n");
    // The operation still succeeds with the refused setting; just the sync fails, and its record
    // waits for the next good one.
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
    r = Cli({"records", "sync"});
    EXPECT_EQ(r.status, 6);
    EXPECT_NE(r.err.find(workspace + "/Workspace.ini [Records] Server holds a password: remove it there"),
              std::string::npos)
        << r.err;
    EXPECT_EQ((r.out + r.err).find("right-s3cret"), std::string::npos);
    EXPECT_EQ(server->Sql("SELECT count(*) FROM omniburn.records", "line"), "1") << "nothing sent";

    // The environment may carry the password; the station's file never does.
    environment["OMNIBURN_RECORDS_SERVER"] = server->Url("line", "station", "password=right-s3cret");
    // The ini file still holds its refused line, yet the sync passes, since the variable is used
    // in its place. It sends the record left waiting above, which makes two.
    r = Cli({"records", "sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("right-s3cret"), std::string::npos) << r.out << r.err;
    // SQLite may still hold recent writes in the -wal file, so both files are searched.
    for (const char* end : {"", "-wal"})
        EXPECT_EQ(TempDir::Read(workspace + "/records.sqlite" + end).find("right-s3cret"), std::string::npos) << end;
    EXPECT_EQ(server->Sql("SELECT count(*) FROM omniburn.records", "line"), "2");
}

// Whatever the server does, an operation runs and is recorded as ever; the
// record waits, `records sync` fails with the reason, and --pending says it.
struct TroubleCase {
    // Label of the case, printed by PrintTo.
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and reach the server and the
    // environment through the parameters. It runs after SetUp and before the first CLI call.
    void (*cause)(PostgresServer& server, std::map<std::string, std::string>& environment);
    // Text that must appear on standard error twice: when sync fails, and again when --pending
    // repeats the stored reason.
    std::string reason;
};

// GoogleTest finds this overload by argument type and prints the label instead of the raw bytes of
// the struct.
void PrintTo(const TroubleCase& c, std::ostream* out) { *out << c.what; }

class CliServerTrouble : public CliRecordsServer, public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(CliServerTrouble, NeverTouchesProgramming) {
    GetParam().cause(*server, environment);
    CliResult r = Cli({"program", "-p", "Bench", "-f", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Program successfully\n");
    // Empty standard error is part of the rule: the operation itself does not mention the server
    // trouble.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(TraceCount("I2CW"), 2) << "the chip was written";

    r = Cli({"records", "sync"});
    EXPECT_EQ(r.status, 6);
    // The counts are printed even when the sync fails, and the record is still counted as waiting.
    EXPECT_EQ(r.out, "0 sent, 0 new, to " + Shown() + "; 1 wait\n");
    EXPECT_NE(r.err.find("omniburn-cli: records server " + Shown() + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
    // The shared ending "s3cret" catches both the right and the wrong password.
    EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos) << "no password in any output";

    // Listing what waits reads the local file, so it exits with 0 although the server is still in
    // trouble.
    r = Cli({"records", "--pending", "--format", "json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(json::parse(r.out).size(), 1u);
    EXPECT_NE(r.err.find("omniburn-cli: 1 record waits for " + Shown() + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << "the reason of the last try, kept: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliServerTrouble, ::testing::Values(
    TroubleCase{"a wrong password", [](PostgresServer&, std::map<std::string, std::string>& env) {
        env["PGPASSWORD"] = "wrong-s3cret";
    }, "password authentication failed for user \"station\" (the password comes from ~/.pgpass, PGPASSFILE or PGPASSWORD)"},
    TroubleCase{"the server stopped", [](PostgresServer& s, std::map<std::string, std::string>&) {
        // The server is reached through a socket in its folder; once it has stopped, the socket
        // file is gone and connecting gives this system error.
        s.Stop();
    }, "No such file or directory"},
    TroubleCase{"a newer schema on the server", [](PostgresServer& s, std::map<std::string, std::string>&) {
        // Only the version table is made. The grants let the station role read it; without them
        // the case would end in a permission error before the version is compared.
        s.Sql("CREATE SCHEMA omniburn; CREATE TABLE omniburn.schema (version integer, instance text);"
              "INSERT INTO omniburn.schema VALUES (99, 'x'); GRANT USAGE ON SCHEMA omniburn TO station;"
              "GRANT SELECT ON omniburn.schema TO station", "line");
    }, "its records schema omniburn is version 99, newer than version " + std::to_string(KV_SERVER_SCHEMA_VERSION)}), CaseName());

TEST_F(CliRecordsServer, TheServerCommandsNeedAServerSet) {
    environment.erase("OMNIBURN_RECORDS_SERVER");
    // The first element names its type so that the list's element type can be deduced; the others
    // may then be bare braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"records", "--server"}, {"records", "--pending"}, {"records", "sync"}}) {
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("no records server is set: give [Records] Server=postgresql://... in " + workspace +
                             "/Workspace.ini, or OMNIBURN_RECORDS_SERVER"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_EQ(Cli({"records", "--server", "--pending"}).status, 2) << "the server has no pending records";
}

TEST_F(CliRecordsServer, AServerWithNoRecordsYetListsNothing) {
    // Nothing has been synced, so the schema does not exist yet. That counts as an empty list with
    // exit status 0 and a note on standard error, not as a failure.
    const CliResult r = Cli({"records", "--server", "--format", "json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_NE(r.err.find("no records yet: records server " + Shown()), std::string::npos) << r.err;
    // The role would be allowed to create the schema, so its absence shows that a listing does not
    // try to.
    EXPECT_EQ(server->Sql("SELECT count(*) FROM pg_namespace WHERE nspname = 'omniburn'", "line"), "0")
        << "asking makes nothing";
}

}  // namespace
