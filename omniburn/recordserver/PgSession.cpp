/*
 * Drives libpq's non-blocking calls as blocking operations with a time limit. Connect opens the
 * connection; Exec, ExecScript and CopyIn queue a statement, then Finish flushes it and takes
 * results until none is left. Each operation fixes one deadline that its waits share, and WaitFor
 * is the one place that sleeps. A failed wait during a statement closes the connection, whereas an
 * error reported by the server leaves it usable if it is still up.
 */
#include "omniburn/recordserver/PgSession.h"

#include "omniburn/recordserver/LibPq.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "shared/common/VisibleText.h"

namespace {

// Capped at a minute to fit poll's int; WaitFor loops, so with 90 s left it sleeps up to 60 s,
// then the rest. A passed deadline gives 0, and poll then only checks without sleeping.
int RemainingMs(PgSession::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PgSession::Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// Rounds up, so that a limit of 1,500 ms reads as 2 s and one of 200 ms as 1 s, not 0.
long Seconds(PgSession::Clock::duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return static_cast<long>((s + 999) / 1000);
}

}  // namespace

bool PgRow::Null(int column) const { return kvpq::PQgetisnull(m_result, m_row, column) != 0; }

std::string PgRow::Text(int column) const {
    // NULL and an empty text both come back as ""; Null() tells them apart.
    if (Null(column)) return "";
    return std::string(kvpq::PQgetvalue(m_result, m_row, column), static_cast<size_t>(kvpq::PQgetlength(m_result, m_row, column)));
}

std::string KVServerMessageLine(const std::string& text) {
    // Runs of white space (libpq's lines, tabs) become one blank.
    std::string line;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // A blank is only noted here and written before the next visible character, so leading
            // and trailing white space vanish: " a\n\tb\n" becomes "a b".
            space = !line.empty();
            continue;
        }
        if (space) line += ' ';
        space = false;
        line += c;
    }
    return KVVisibleText(line);
}

void PgSession::Close() {
    if (m_conn) kvpq::PQfinish(m_conn);
    m_conn = nullptr;
}

bool PgSession::Fail(const std::string& reason) {
    m_error = KVServerMessageLine(reason);
    return false;
}

PgSession::Wait PgSession::WaitFor(short events, Clock::time_point deadline) {
    for (;;) {
        // The socket is asked for on each pass, as libpq may change it while connecting.
        pollfd fds[2] = {{kvpq::PQsocket(m_conn), events, 0}, {m_stopFd, POLLIN, 0}};
        if (fds[0].fd < 0) return Wait::Failed;
        const int timeout = RemainingMs(deadline);
        const int n = poll(fds, m_stopFd >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Wait::Failed;
        // Looked at before the connection, so a stop wins even when the server's data is ready as
        // well.
        if (m_stopFd >= 0 && fds[1].revents) return Wait::Stopped;
        // Ready also covers a hang-up or error on the socket; the libpq call that follows finds
        // out which.
        if (n > 0) return Wait::Ready;
        // poll slept its full time, which may be just the one-minute cap.
        if (Clock::now() >= deadline) return Wait::TimedOut;
    }
}

bool PgSession::FailWait(Wait wait, Clock::duration timeout) {
    // The message belongs to the connection, so it is copied before Close frees it.
    std::string reason = wait == Wait::Stopped  ? "stopped"
                         : wait == Wait::TimedOut ? "no answer within " + std::to_string(Seconds(timeout)) + " s"
                                                  : std::string(kvpq::PQerrorMessage(m_conn));
    // The statement's state on the server is unknown: the connection goes.
    Close();
    return Fail(reason);
}

bool PgSession::Connect(const std::string& conninfo, Clock::duration timeout) {
    Close();
    m_error.clear();
    m_sqlState.clear();
    std::string missing;
    if (!KVLoadLibPq(missing)) return Fail(missing);
    // The setting may override the name; the encoding is ours.
    const char* keywords[] = {"fallback_application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"omniburn", conninfo.c_str(), "UTF8", nullptr};
    // The final 1 makes libpq expand `dbname` as a whole connection string. Keywords after it
    // override what that string says, hence client_encoding comes last.
    m_conn = kvpq::PQconnectStartParams(keywords, values, 1);
    if (!m_conn) return Fail("out of memory");
    const Clock::time_point deadline = Clock::now() + timeout;
    // libpq asks that the first wait be for writing, as if PQconnectPoll had just said so.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (kvpq::PQstatus(m_conn) != CONNECTION_BAD) {
        if (state == PGRES_POLLING_OK) {
            if (kvpq::PQsetnonblocking(m_conn, 1) != 0) break;
            return true;
        }
        if (state == PGRES_POLLING_FAILED) break;
        const Wait wait = WaitFor(state == PGRES_POLLING_WRITING ? POLLOUT : POLLIN, deadline);
        if (wait == Wait::TimedOut || wait == Wait::Stopped) return FailWait(wait, timeout);
        state = kvpq::PQconnectPoll(m_conn);
    }
    const std::string reason = kvpq::PQerrorMessage(m_conn);
    Close();
    return Fail(reason.empty() ? "cannot connect" : reason);
}

bool PgSession::Flush(Clock::time_point deadline, Clock::duration timeout) {
    for (;;) {
        const int flushed = kvpq::PQflush(m_conn);
        // 0 means everything is sent; 1 means some is still queued and the socket must be waited
        // for.
        if (flushed == 0) return true;
        if (flushed < 0) return FailWait(Wait::Failed, timeout);
        // While sending, the server's answers are read too, so that neither side waits on a full buffer.
        const Wait wait = WaitFor(POLLOUT | POLLIN, deadline);
        if (wait != Wait::Ready) return FailWait(wait, timeout);
        if (!kvpq::PQconsumeInput(m_conn)) return FailWait(Wait::Failed, timeout);
    }
}

bool PgSession::Next(Clock::time_point deadline, Clock::duration timeout, pg_result*& result) {
    // PQgetResult blocks while a result is incomplete, so input is read until libpq is no longer
    // busy.
    while (kvpq::PQisBusy(m_conn)) {
        const Wait wait = WaitFor(POLLIN, deadline);
        if (wait != Wait::Ready) return FailWait(wait, timeout);
        if (!kvpq::PQconsumeInput(m_conn)) return FailWait(Wait::Failed, timeout);
    }
    result = kvpq::PQgetResult(m_conn);
    return true;
}

bool PgSession::Take(pg_result* result, const std::function<void(const PgRow&)>& row) {
    bool ok = true;
    switch (kvpq::PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE:
    case PGRES_TUPLES_OK:
        if (row)
            for (int r = 0; r < kvpq::PQntuples(result); ++r) row(PgRow(result, r));
        break;
    case PGRES_COMMAND_OK: {
        const char* tuples = kvpq::PQcmdTuples(result);
        // Counts add up over a script: an INSERT of 3 rows and an UPDATE of 2 give 5. Commands
        // without a count yield an empty text.
        if (tuples && *tuples) m_affected += std::strtoll(tuples, nullptr, 10);
        break;
    }
    default:
        // The first error of a statement is its reason.
        if (m_error.empty()) {
            const char* state = kvpq::PQresultErrorField(result, PG_DIAG_SQLSTATE);
            m_sqlState = state ? state : "";
            const char* primary = kvpq::PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
            Fail(primary ? primary : kvpq::PQresultErrorMessage(result));
        }
        ok = false;
    }
    kvpq::PQclear(result);
    return ok;
}

bool PgSession::Finish(Clock::time_point deadline, Clock::duration timeout,
                       const std::function<void(const PgRow&)>& row, bool ok) {
    // Results are taken until PQgetResult gives null, even after an error; libpq accepts no new
    // statement before that.
    if (!Flush(deadline, timeout)) return false;
    for (;;) {
        PGresult* result = nullptr;
        if (!Next(deadline, timeout, result)) return false;
        if (!result) break;
        // Take stands first so that it runs, and frees the result, when `ok` is already false.
        ok = Take(result, row) && ok;
    }
    if (ok && kvpq::PQstatus(m_conn) == CONNECTION_BAD) return FailWait(Wait::Failed, timeout);
    // The statement's own error is kept as the reason here, so the connection is closed without a
    // new message.
    if (!ok && kvpq::PQstatus(m_conn) == CONNECTION_BAD) Close();
    return ok;
}

bool PgSession::Exec(const std::string& sql, const std::vector<PgParam>& params, Clock::duration timeout,
                     const std::function<void(const PgRow&)>& row) {
    m_error.clear();
    m_sqlState.clear();
    m_affected = 0;
    if (!m_conn) return Fail("not connected");
    std::vector<unsigned int> types;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const PgParam& p : params) {
        types.push_back(p.type);
        // A null pointer is how libpq is told of NULL. The other pointers borrow from `params`,
        // which outlives the send.
        values.push_back(p.null ? nullptr : p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    // The final 0 asks for results as text, the form PgRow::Text reads.
    if (!kvpq::PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(params.size()), types.data(), values.data(),
                           lengths.data(), formats.data(), 0))
        return FailWait(Wait::Failed, timeout);
    // Has to come right after the send, before a result is fetched; without it libpq would gather
    // the whole result in memory first.
    if (row) kvpq::PQsetSingleRowMode(m_conn);
    return Finish(Clock::now() + timeout, timeout, row);
}

bool PgSession::ExecScript(const std::string& sql, Clock::duration timeout) {
    m_error.clear();
    m_sqlState.clear();
    m_affected = 0;
    if (!m_conn) return Fail("not connected");
    // The simple query protocol takes several statements in one text and stops at the first that
    // fails.
    if (!kvpq::PQsendQuery(m_conn, sql.c_str())) return FailWait(Wait::Failed, timeout);
    return Finish(Clock::now() + timeout, timeout, {});
}

bool PgSession::CopyIn(const std::string& sql, const std::string& data, Clock::duration timeout) {
    m_error.clear();
    m_sqlState.clear();
    m_affected = 0;
    if (!m_conn) return Fail("not connected");
    const Clock::time_point deadline = Clock::now() + timeout;
    if (!kvpq::PQsendQuery(m_conn, sql.c_str())) return FailWait(Wait::Failed, timeout);
    if (!Flush(deadline, timeout)) return false;
    PGresult* ready = nullptr;
    if (!Next(deadline, timeout, ready)) return false;
    if (!ready) return Fail("the server did not start the copy");
    // The server refused the copy: Take records the reason, and Finish drains what is left so the
    // connection can be used again.
    if (kvpq::PQresultStatus(ready) != PGRES_COPY_IN) return Finish(deadline, timeout, {}, Take(ready, {}));
    kvpq::PQclear(ready);
    constexpr size_t kChunk = 64 * 1024;
    for (size_t at = 0; at < data.size();) {
        // 150,000 bytes go out as 65,536, 65,536 and 18,928.
        const size_t chunk = std::min(kChunk, data.size() - at);
        const int put = kvpq::PQputCopyData(m_conn, data.data() + at, static_cast<int>(chunk));
        if (put < 0) return FailWait(Wait::Failed, timeout);
        // 0 means libpq's buffer is full; `at` stays put, so the same chunk is offered again after
        // the flush.
        if (put == 0) {
            if (!Flush(deadline, timeout)) return false;
            continue;
        }
        at += chunk;
    }
    for (;;) {
        // The null message ends the copy normally; a text here would make the server fail it.
        const int ended = kvpq::PQputCopyEnd(m_conn, nullptr);
        if (ended < 0) return FailWait(Wait::Failed, timeout);
        if (ended > 0) break;
        if (!Flush(deadline, timeout)) return false;
    }
    // The verdict on the rows arrives only now: their count, or the error that rejected them.
    return Finish(deadline, timeout, {});
}
