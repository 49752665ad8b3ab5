// TLS as the URL asks for it, through libpq's sslmode, against a server
// that takes connections over TCP with TLS only.
#include "omniburn/recordserver/RecordsUploader.h"
#include "tests/omniburn/recordserver/ServerFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Sends two records to a TLS server with different sslmode values, host names and root
// certificates, and checks either the reason for the refusal or the arrival of the records. Each
// case becomes a connection URL, which a RecordsUploader uses for one pass over a station's file.
// A case with an error text ends after showing that nothing reached the server. The others go on
// to compare the records and ask the server whether a session from the same URL is encrypted.
struct TlsCase {
    const char* what;
    const char* host;  // as the URL names the server
    const char* mode;
    bool otherAuthority;  // verify against a certificate authority that did not sign the server's
    const char* error;    // part of the reason; null: the records arrive over TLS
};

void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.what; }

class ServerTls : public ServerFixture, public ::testing::WithParamInterface<TlsCase> {
protected:
    void SetUp() override { StartServer({.tls = true}); }

    // Makes a self-signed certificate unrelated to the server's, so that verification has a
    // well-formed root to fail against. With -nodes the key has no passphrase, and openssl does
    // not stop to ask for one.
    std::string OtherAuthority() {
        const std::string key = dir.File("other.key"), crt = dir.File("other.crt");
        const ProcessRun r = RunProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                         "/CN=Another CA", "-keyout", key, "-out", crt},
                                        {}, "/dev/null", dir.File("openssl.err"));
        EXPECT_EQ(r.status, 0) << TempDir::Read(dir.File("openssl.err"));
        return crt;
    }
};

TEST_P(ServerTls, IsWhatTheUrlAsksFor) {
    const TlsCase& c = GetParam();
    const std::string authority = c.otherAuthority ? OtherAuthority() : server->CertificateAuthority();
    // libpq connects to hostaddr and uses host just as the name to verify. So "localhost" tests
    // the name check without depending on how the machine resolves it.
    const std::string url = "postgresql://station@" + std::string(c.host) + ":" + std::to_string(server->Port()) +
                            "/line?hostaddr=127.0.0.1&sslmode=" + c.mode + "&sslrootcert=" + authority;
    // The URL logs in as station, so the role has to exist before the uploader connects.
    server->Sql("CREATE ROLE station LOGIN SUPERUSER", "line");
    const std::string path = StationFile("st", 2);
    RecordsStore store;
    ASSERT_TRUE(store.Open(path));
    RecordsUploader uploader(KVParseServerAddress(url, "", true));
    const UploadPass pass = uploader.SendPending(store, true);
    if (c.error) {
        EXPECT_FALSE(pass.ok);
        EXPECT_NE(pass.error.find(c.error), std::string::npos) << pass.error;
        // to_regclass gives NULL for a missing table where a plain SELECT would raise an error, so
        // "t" means the table was never created.
        EXPECT_EQ(server->Sql("SELECT to_regclass('omniburn.records') IS NULL", "line"), "t") << "nothing got through";
        return;
    }
    ASSERT_TRUE(pass.ok) << pass.error;
    EXPECT_EQ(ServerRecords(), FileRecords(path));
    PgSession session;
    ASSERT_TRUE(session.Connect(url, std::chrono::seconds(30))) << session.Error();
    std::string ssl;
    // pg_stat_ssl has a row per backend; pg_backend_pid() picks the one serving this very session.
    ASSERT_TRUE(session.Exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {}, std::chrono::seconds(30),
                             [&](const PgRow& row) { ssl = row.Text(0); }))
        << session.Error();
    EXPECT_EQ(ssl, "t");
}

// The two localhost rows differ in mode alone: verify-full compares the name with the certificate
// and fails, verify-ca checks just the signing authority and passes.
INSTANTIATE_TEST_SUITE_P(Cases, ServerTls, ::testing::Values(
    TlsCase{"verified against the line's authority", "127.0.0.1", "verify-full", false, nullptr},
    TlsCase{"encrypted without verifying", "127.0.0.1", "require", false, nullptr},
    TlsCase{"another authority", "127.0.0.1", "verify-full", true, "certificate verify failed"},
    TlsCase{"a name the certificate does not carry", "localhost", "verify-full", false,
            "does not match host name \"localhost\""},
    TlsCase{"the name unchecked", "localhost", "verify-ca", false, nullptr},
    TlsCase{"no TLS where the server wants it", "127.0.0.1", "disable", false, "no encryption"}), CaseName());

}  // namespace
