#pragma once
// One connection to the records server through libpq, driven without
// blocking: every wait ends at its deadline, or at once when the owner's
// stop descriptor becomes readable, so that no server (down, slow or
// silent) can hold the caller longer than it chose.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

// One statement parameter: text, or PostgreSQL's binary form of `type`.
struct PgParam {
    uint32_t type = 0;  // OID; 0 lets the server infer it from the statement
    std::string value;
    bool null = false;
    bool binary = false;
};

// A row of a result as text.
class PgRow {
public:
    PgRow(const pg_result* result, int row) : m_result(result), m_row(row) {}
    bool Null(int column) const;
    std::string Text(int column) const;

private:
    const pg_result* m_result;
    int m_row;
};

class PgSession {
public:
    using Clock = std::chrono::steady_clock;

    // `stopFd`: a descriptor that becomes readable when every wait is to end (-1: none).
    explicit PgSession(int stopFd = -1) : m_stopFd(stopFd) {}
    ~PgSession() { Close(); }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // Connects with the URL or key=value words of `conninfo`; the client
    // speaks UTF-8. False with Error() set.
    bool Connect(const std::string& conninfo, Clock::duration timeout);
    bool IsOpen() const { return m_conn != nullptr; }
    void Close();

    // Runs one statement with its parameters; `row` sees each row of its
    // result as it arrives. A timeout or a stop closes the connection.
    // False with Error() and SqlState() set.
    bool Exec(const std::string& sql, const std::vector<PgParam>& params, Clock::duration timeout,
              const std::function<void(const PgRow&)>& row = {});
    // Several statements without parameters in one round trip.
    bool ExecScript(const std::string& sql, Clock::duration timeout);
    // COPY ... FROM STDIN, `data` its stream.
    bool CopyIn(const std::string& sql, const std::string& data, Clock::duration timeout);

    // Rows the last statement inserted, updated or deleted.
    int64_t Affected() const { return m_affected; }
    // One line, control characters shown as \xNN: the server's text reaches terminals.
    const std::string& Error() const { return m_error; }
    // The SQLSTATE of the last statement's error; empty for failures of the connection.
    const std::string& SqlState() const { return m_sqlState; }

private:
    enum class Wait { Ready, TimedOut, Stopped, Failed };
    Wait WaitFor(short events, Clock::time_point deadline);
    bool FailWait(Wait wait, Clock::duration timeout);
    bool Fail(const std::string& reason);
    bool Flush(Clock::time_point deadline, Clock::duration timeout);
    // The next result (null after the last), waiting for it.
    bool Next(Clock::time_point deadline, Clock::duration timeout, pg_result*& result);
    // Takes a result's rows, count or error, and frees it; false for an error.
    bool Take(pg_result* result, const std::function<void(const PgRow&)>& row);
    // Sends what is queued and takes every result; `ok` false: an error is already taken.
    bool Finish(Clock::time_point deadline, Clock::duration timeout, const std::function<void(const PgRow&)>& row,
                bool ok = true);

    int m_stopFd;
    pg_conn* m_conn = nullptr;
    int64_t m_affected = 0;
    std::string m_error;
    std::string m_sqlState;
};

// Server text made fit for a terminal: one line, control characters as \xNN.
std::string KVServerMessageLine(const std::string& text);
