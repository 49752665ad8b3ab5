#pragma once
// A private PostgreSQL server for one test or benchmark: Debian's server
// binaries (/usr/lib/postgresql/*/bin), a cluster of its own in a temporary
// folder, a Unix socket there and, when asked, TCP on 127.0.0.1 with or
// without TLS. Run as `nobody` when the process is root (the server refuses
// root). The object stops the server and removes the folder when it goes; a
// guard process does the same should the test process die first.
//
// The administrator "admin" always gets in without a password; every other
// user by password when `passwords` is set. SQL given to Sql() runs through
// psql, not through the code under test.

#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ProcessRun.h"
#include "tests/support/TempDir.h"

class PostgresServer {
public:
    struct Options {
        bool passwords = false;  // users other than admin sign in with a password
        bool tcp = false;        // listen on 127.0.0.1 too
        bool tls = false;        // TCP only with TLS (implies tcp); CertificateAuthority() verifies the server
        bool durable = false;    // fsync as a real server does (benchmarks); tests run without
    };

    PostgresServer() : PostgresServer(Options{}) {}
    explicit PostgresServer(Options options) : m_options(options) {
        if (m_options.tls) m_options.tcp = true;
        m_bin = BinFolder();
        std::string pattern = (ServerTemp() / "omniburn-pg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody) throw std::runtime_error("no user nobody to run the server as");
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
            if (chown(m_dir.c_str(), m_uid, m_gid) != 0) throw std::runtime_error("cannot chown " + m_dir);
        }
        chmod(m_dir.c_str(), 0755);
        StartGuard();
        m_port = m_options.tcp ? FreePort() : 5432;
        Run(AsServer({m_bin + "/initdb", "-D", Data(), "-U", "admin", "-A", "trust", "-N", "-E", "UTF8", "--locale=C"}),
            "initdb");
        Configure();
        Start();
    }

    ~PostgresServer() {
        Stop(false);
        // The guard removes the folder once the write end of its pipe closes.
        close(m_guardPipe);
        int status = 0;
        waitpid(m_guard, &status, 0);
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    void Start() {
        if (m_running) return;
        Run(AsServer({m_bin + "/pg_ctl", "-D", Data(), "-l", m_dir + "/server.log", "-w", "-t", "60", "start"}),
            "pg_ctl start");
        m_running = true;
    }
    // `immediate`: as if the server crashed; otherwise a fast shutdown.
    void Stop(bool immediate = false) {
        if (!m_running) return;
        RunProcess(AsServer({m_bin + "/pg_ctl", "-D", Data(), "-m", immediate ? "immediate" : "fast", "-w", "stop"}),
                   {}, "/dev/null", m_dir + "/pg_ctl.err");
        m_running = false;
    }
    bool Running() const { return m_running; }

    const std::string& Folder() const { return m_dir; }
    int Port() const { return m_port; }
    // The socket's folder as libpq's host.
    const std::string& SocketFolder() const { return m_dir; }
    std::string Log() const { return TempDir::Read(m_dir + "/server.log"); }
    std::string CertificateAuthority() const { return m_dir + "/ca.crt"; }

    // A URL to `db` as `user` over the Unix socket, `extra` added to its query.
    std::string Url(const std::string& db, const std::string& user = "admin", const std::string& extra = "") const {
        return "postgresql://" + user + "@/" + db + "?host=" + m_dir + "&port=" + std::to_string(m_port) +
               (extra.empty() ? "" : "&" + extra);
    }
    // The same over TCP to 127.0.0.1 (`tcp`).
    std::string TcpUrl(const std::string& db, const std::string& user, const std::string& extra = "") const {
        return "postgresql://" + user + "@127.0.0.1:" + std::to_string(m_port) + "/" + db +
               (extra.empty() ? "" : "?" + extra);
    }

    // Runs SQL as admin through psql; the rows' values unaligned, '|' between
    // them, one row a line. Throws with psql's message when it fails.
    std::string Sql(const std::string& sql, const std::string& db = "postgres") const {
        TempDir io;
        const std::string script = io.Write("script.sql", sql);
        const ProcessRun r = RunProcess(Psql(db, {"-f", script}), {}, io.File("out"), io.File("err"));
        if (r.status != 0) throw std::runtime_error("psql: " + sql + ": " + TempDir::Read(io.File("err")));
        std::string out = TempDir::Read(io.File("out"));
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The rows of a query, each a list of its values as text; NULL is "<null>".
    std::vector<std::vector<std::string>> Rows(const std::string& sql, const std::string& db = "postgres") const {
        const std::string out = Sql("\\pset null '<null>'\n\\pset fieldsep '\\037'\n\\pset recordsep '\\036'\n" + sql, db);
        std::vector<std::vector<std::string>> rows;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\036', start);
            if (end == std::string::npos) end = out.size();
            std::vector<std::string> row;
            const std::string line = out.substr(start, end - start);
            size_t from = 0;
            for (size_t at; (at = line.find('\037', from)) != std::string::npos; from = at + 1)
                row.push_back(line.substr(from, at - from));
            row.push_back(line.substr(from));
            rows.push_back(std::move(row));
            start = end + 1;
        }
        return rows;
    }
    // psql as admin on `db`, with `more` arguments after the connection's.
    std::vector<std::string> Psql(const std::string& db, const std::vector<std::string>& more) const {
        std::vector<std::string> args{m_bin + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", m_dir,
                                      "-p", std::to_string(m_port), "-U", "admin", "-d", db};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    void CreateDatabase(const std::string& name) const { Sql("CREATE DATABASE " + name); }

private:
    static std::string BinFolder() {
        glob_t found{};
        std::vector<std::string> folders;
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i)
                folders.push_back(std::filesystem::path(found.gl_pathv[i]).parent_path().string());
        globfree(&found);
        if (folders.empty()) throw std::runtime_error("no PostgreSQL server under /usr/lib/postgresql (scripts/deps)");
        // The newest version: its number is the folder above bin.
        std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
            auto version = [](const std::string& f) {
                return std::stoi(std::filesystem::path(f).parent_path().filename().string());
            };
            return version(a) < version(b);
        });
        return folders.back();
    }

    // The temporary folder, unless the server's user could not reach it or
    // its socket's path would be too long there: then /tmp.
    static std::filesystem::path ServerTemp() {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        if (temp.string().size() > 60) return "/tmp";
        if (geteuid() != 0) return temp;
        for (std::filesystem::path p = temp; !p.empty(); p = p.parent_path()) {
            struct stat info{};
            if (stat(p.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return "/tmp";
            if (p == p.parent_path()) break;
        }
        return temp;
    }

    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(s);
            throw std::runtime_error("no free TCP port");
        }
        close(s);
        return ntohs(address.sin_port);
    }

    std::string Data() const { return m_dir + "/data"; }

    std::vector<std::string> AsServer(std::vector<std::string> command) const {
        if (geteuid() != 0) return command;
        std::vector<std::string> prefix{"setpriv", "--reuid=" + std::to_string(m_uid),
                                        "--regid=" + std::to_string(m_gid), "--clear-groups"};
        command.insert(command.begin(), prefix.begin(), prefix.end());
        return command;
    }

    void Run(const std::vector<std::string>& command, const char* what) const {
        const std::string err = m_dir + "/" + what + ".err";
        if (RunProcess(command, {}, "/dev/null", err).status != 0)
            throw std::runtime_error(std::string(what) + " failed: " + TempDir::Read(err) + Log());
    }

    void Owned(const std::string& path, mode_t mode) const {
        chmod(path.c_str(), mode);
        if (geteuid() == 0 && chown(path.c_str(), m_uid, m_gid) != 0) throw std::runtime_error("cannot chown " + path);
    }

    void Configure() {
        std::ofstream conf(Data() + "/postgresql.conf", std::ios::app);
        conf << "listen_addresses = '" << (m_options.tcp ? "127.0.0.1" : "") << "'\n"
             << "port = " << m_port << "\n"
             << "unix_socket_directories = '" << m_dir << "'\n"
             << "shared_buffers = 16MB\n"
             << "dynamic_shared_memory_type = mmap\n"
             << "max_connections = 60\n";
        if (!m_options.durable) conf << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
        const char* method = m_options.passwords ? "scram-sha-256" : "trust";
        std::ofstream hba(Data() + "/pg_hba.conf", std::ios::trunc);
        hba << "local all admin trust\n"
            << "local all all " << method << "\n";
        if (m_options.tcp) hba << (m_options.tls ? "hostssl" : "host") << " all all 127.0.0.1/32 " << method << "\n";
        if (m_options.tls) {
            MakeCertificates();
            conf << "ssl = on\nssl_cert_file = '" << m_dir << "/server.crt'\nssl_key_file = '" << m_dir
                 << "/server.key'\n";
        }
    }

    // A certificate authority and a server certificate for 127.0.0.1 signed by it.
    void MakeCertificates() const {
        const std::string d = m_dir + "/";
        auto openssl = [&](std::vector<std::string> args) {
            args.insert(args.begin(), "openssl");
            Run(args, "openssl");
        };
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Omniburn test CA",
                 "-keyout", d + "ca.key", "-out", d + "ca.crt"});
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", d + "server.key",
                 "-out", d + "server.csr"});
        std::ofstream(d + "san.ext") << "subjectAltName = IP:127.0.0.1\n";
        openssl({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
                 "-CAcreateserial", "-days", "2", "-extfile", d + "san.ext", "-out", d + "server.crt"});
        Owned(d + "server.key", 0600);
        Owned(d + "server.crt", 0644);
        chmod((d + "ca.crt").c_str(), 0644);
    }

    // A shell that waits for the end of its standard input, then stops the
    // server and removes the folder: the end comes when this object goes, or
    // when the process dies in any way.
    void StartGuard() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> args{"/bin/sh", "-c", "read -r _; d=$1; shift; \"$@\" >/dev/null 2>&1; rm -rf \"$d\"",
                                      "guard", m_dir};
        for (const std::string& word :
             AsServer({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}))
            args.push_back(word);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own session: a test runner that ends the test's process group leaves the guard.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const int failed = posix_spawn(&m_guard, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (failed) {
            close(fds[1]);
            throw std::runtime_error("cannot start the server's guard");
        }
        m_guardPipe = fds[1];
    }

    Options m_options;
    std::string m_bin;
    std::string m_dir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    int m_port = 5432;
    bool m_running = false;
    pid_t m_guard = -1;
    int m_guardPipe = -1;
};
