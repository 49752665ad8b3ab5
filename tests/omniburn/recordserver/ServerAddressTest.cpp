// The records server setting: what libpq will use, shown without its
// password wherever it is printed, and refused when a file holds a password.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <map>

#include "omniburn/recordserver/ServerAddress.h"
#include "omniburn/recordserver/ServerSetting.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// What libpq makes of a connection text: keyword -> value, as set.
std::map<std::string, std::string> Parsed(const std::string& conninfo) {
    std::map<std::string, std::string> options;
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &error);
    PQfreemem(error);
    if (!parsed) return {{"<unparsable>", conninfo}};
    for (const PQconninfoOption* o = parsed; o->keyword; ++o)
        if (o->val) options[o->keyword] = o->val;
    PQconninfoFree(parsed);
    return options;
}

struct AddressCase {
    const char* what;
    const char* setting;
    const char* shown;
    bool holdsPassword;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.what; }

class ServerAddressShown : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressShown, IsWhatLibpqUsesWithoutThePassword) {
    const AddressCase& c = GetParam();
    const ServerAddress address = KVParseServerAddress(c.setting, "OMNIBURN_RECORDS_SERVER", true);
    EXPECT_TRUE(address.Usable()) << address.error;
    EXPECT_EQ(address.shown, c.shown);
    EXPECT_EQ(address.holdsPassword, c.holdsPassword);
    EXPECT_EQ(address.shown.find("s3cret"), std::string::npos);
    // Read back by libpq, the shown URL means the setting minus its secrets.
    std::map<std::string, std::string> expected = Parsed(c.setting);
    expected.erase("password");
    expected.erase("sslpassword");
    EXPECT_EQ(Parsed(address.shown), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerAddressShown, ::testing::Values(
    AddressCase{"a plain URL stays", "postgresql://station@db.line.example:5433/records?sslmode=verify-full",
                "postgresql://station@db.line.example:5433/records?sslmode=verify-full", false},
    AddressCase{"the password of the user part goes", "postgresql://station:s3cret@db.line.example/records",
                "postgresql://station@db.line.example/records", true},
    AddressCase{"a password parameter goes", "postgresql://station@db/records?password=s3cret&sslmode=require",
                "postgresql://station@db/records?sslmode=require", true},
    AddressCase{"a percent-encoded password parameter goes", "postgresql://station@db/records?%70assword=s3cret",
                "postgresql://station@db/records", true},
    AddressCase{"the client key's password goes", "postgresql://station@db/records?sslpassword=s3cret&sslmode=verify-ca",
                "postgresql://station@db/records?sslmode=verify-ca", true},
    AddressCase{"key=value words become a URL", "host=/run/postgresql port=5433 dbname=records user=station password=s3cret",
                "postgresql://station@/records?host=/run/postgresql&port=5433", true},
    AddressCase{"an IPv6 host keeps its brackets", "postgresql://station@[fd00::7]:5432/records",
                "postgresql://station@[fd00::7]:5432/records", false},
    AddressCase{"several hosts", "postgresql://station@db1:5432,db2:5433/records?target_session_attrs=read-write",
                "postgresql://station@/records?host=db1,db2&port=5432,5433&target_session_attrs=read-write", false},
    AddressCase{"odd characters are encoded", "postgresql://st%40tion@db/rec%26ords?application_name=a%20b",
                "postgresql://st%40tion@db/rec%26ords?application_name=a%20b", false}), CaseName());

struct RefusalCase {
    const char* what;
    const char* setting;
    bool passwordAllowed;
    const char* error;  // part of the reason
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class ServerAddressRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ServerAddressRefused, SaysWhyWithoutShowingThePassword) {
    const RefusalCase& c = GetParam();
    const ServerAddress address = KVParseServerAddress(c.setting, "/ws/Workspace.ini [Records] Server", c.passwordAllowed);
    EXPECT_FALSE(address.Usable());
    EXPECT_NE(address.error.find(c.error), std::string::npos) << address.error;
    EXPECT_NE(address.error.find("/ws/Workspace.ini [Records] Server"), std::string::npos) << address.error;
    EXPECT_EQ(address.error.find("s3cret"), std::string::npos) << address.error;
    EXPECT_EQ(address.shown.find("s3cret"), std::string::npos) << address.shown;
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerAddressRefused, ::testing::Values(
    RefusalCase{"a password in a file", "postgresql://station:s3cret@db/records", false, "holds a password"},
    RefusalCase{"a password parameter in a file", "postgresql://db/records?password=s3cret", false, "holds a password"},
    // libpq's own reason would quote the setting whole, password and all.
    RefusalCase{"a broken URL", "postgresql://station:s3cret@[fd00::7/records", true, "is not a PostgreSQL connection URL"},
    RefusalCase{"no URL at all", "db.line.example s3cret", true, "is not a PostgreSQL connection URL"}), CaseName());

// The environment names the server before the workspace's settings do.
class ServerSetting : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* before = getenv("OMNIBURN_RECORDS_SERVER")) {
            m_before = before;
            m_had = true;
        }
        unsetenv("OMNIBURN_RECORDS_SERVER");
    }
    void TearDown() override {
        if (m_had)
            setenv("OMNIBURN_RECORDS_SERVER", m_before.c_str(), 1);
        else
            unsetenv("OMNIBURN_RECORDS_SERVER");
    }
    TempDir dir;

private:
    std::string m_before;
    bool m_had = false;
};

TEST_F(ServerSetting, ComesFromTheEnvironmentElseTheWorkspaceSettingsElseNowhere) {
    const std::wstring workspace = dir.Path().wstring();
    EXPECT_FALSE(KVRecordsServerOf(workspace).has_value()) << "no settings file";
    dir.Write("Workspace.ini", "[Other]\nServer=postgresql://elsewhere/x\n");
    EXPECT_FALSE(KVRecordsServerOf(workspace).has_value()) << "another section";

    dir.Write("Workspace.ini", "; the line's records server\n[Records]\nServer=postgresql://station@db/records\n");
    auto server = KVRecordsServerOf(workspace);
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->conninfo, "postgresql://station@db/records");
    EXPECT_EQ(server->source, dir.File("Workspace.ini") + " [Records] Server");
    EXPECT_TRUE(server->Usable());

    dir.Write("Workspace.ini", "[Records]\nServer=postgresql://station:s3cret@db/records\n");
    server = KVRecordsServerOf(workspace);
    ASSERT_TRUE(server.has_value());
    EXPECT_FALSE(server->Usable()) << "a password in the workspace's file";

    setenv("OMNIBURN_RECORDS_SERVER", "postgresql://auditor:s3cret@db/records", 1);
    server = KVRecordsServerOf(workspace);
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->source, "OMNIBURN_RECORDS_SERVER");
    EXPECT_EQ(server->shown, "postgresql://auditor@db/records");
    EXPECT_TRUE(server->Usable()) << "the environment may carry a password";
}

}  // namespace
