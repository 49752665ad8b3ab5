/*
 * Turns the options of the records commands into a filter, picks the workspace's file or the
 * records server as the source, and writes the result as a table, CSV or JSON. RunRecords checks
 * its options before it opens the records file or connects, then a RowSource is handed to Listing,
 * which drives it and frames the rows. CommandOutput carries the yield, status and exit class
 * back; a --json listing writes that object itself, so what belongs in it must be set before
 * Listing starts. RunRecordsSync goes the other way: it sends the file's records and reports the
 * counts.
 */
#include "omniburn/cli/RecordsCommand.h"

#include <chrono>
#include <optional>
#include <vector>

#include "omniburn/cli/CliView.h"
#include "omniburn/cli/StdoutBuffer.h"
#include "omniburn/core/recorder/RecordsFile.h"
#include "omniburn/core/serial/SerialCodec.h"
#include "omniburn/recordserver/PgSession.h"
#include "omniburn/recordserver/RecordsUploader.h"
#include "omniburn/recordserver/ServerQuery.h"
#include "omniburn/recordserver/ServerSchema.h"
#include "omniburn/recordserver/ServerSetting.h"
#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordListing.h"
#include "omniburn/records/RecordSummaryText.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"
#include "shared/common/NumberText.h"
#include "shared/common/TextConvert.h"
#include "shared/common/VisibleText.h"

namespace {

// Holds for any command that connects through KVConnectRecordsServer.
constexpr auto kConnectTimeout = std::chrono::seconds(15);

// False after a usage note when the text is no time.
bool TimeBound(CliView& view, const char* option, const std::string& text, int64_t now, std::string& bound) {
    // An option that was not given leaves `bound` untouched and is no error.
    if (text.empty()) return true;
    int64_t ms = 0;
    if (!KVParseRecordTime(text, now, ms)) {
        view.Note(std::string(option) + " '" + text +
                  "' is not a time: give 2025-03-04, 2025-03-04T12:30[:45[.123]] (UTC, or with Z or +HH:MM), "
                  "or 30m, 12h, 7d for that long ago");
        return false;
    }
    // Whatever form was typed, the filter gets UTC text: with `now` at 12:00 UTC, 30m becomes
    // 11:30 of the same day.
    bound = KVUtcTimeText(ms);
    return true;
}

std::string Count(int64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// Where the rows of a listing come from: the pass that reads them, called
// once for a table's widths and once for its lines, or once otherwise.
// It calls `begin` before its first row (or, with none, at its end) and
// answers false when the query failed.
using RowSource = std::function<bool(const std::vector<RecordColumn>& columns, const std::function<void()>& begin,
                                     const std::function<void(const RecordRow&)>& row)>;

// The records as the format asks, written as they are read; with --json the
// command's own object, written around them.
class Listing {
public:
    // Keeps references to the view and the output, so both must outlive the listing. The clock
    // starts here for the elapsed time in the --json object.
    Listing(const RecordsOptions& options, CliView& view, CommandOutput& output)
        : m_format(options.format), m_json(view.Json()), m_view(view), m_output(output),
          m_started(std::chrono::steady_clock::now()) {}

    // Lists every row of `source`; false (having written nothing, where it
    // could take it back) when a pass failed.
    bool Write(const RowSource& source) {
        // --json outranks --format: the rows then go into the command's object whatever format was
        // named.
        const bool table = !m_json && m_format == "table";
        const std::vector<RecordColumn>& columns = table ? RecordTable::Columns() : RecordsStore::AllColumns();
        // A table needs its widths before its first line, so the source runs twice and the rows
        // are measured, not kept. This pass writes nothing, so a failure here needs no Abandon.
        if (table && !source(columns, [] {}, [&](const RecordRow& r) { m_table.Measure(r); })) return false;
        if (!source(columns, [&] { Begin(); }, [&](const RecordRow& r) { Row(r); })) {
            Abandon();
            return false;
        }
        End();
        return true;
    }

private:
    // Runs when the source reaches its first row, or its end without one, so a query that fails
    // earlier has written nothing.
    void Begin() {
        std::string& out = m_out.Text();
        if (m_json) {
            // The command's object up to its records, which come last.
            m_output.yield["records"] = KVJson::array();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - m_started)
                                     .count();
            // The empty array makes the object end in "records":[]}. Cutting the last two
            // characters leaves it open behind the bracket, for Row to add to and End to close.
            // This relies on records being the last key and on compact text without a line end.
            // Keys put into the yield later miss the object, and the elapsed time is that up to
            // the first row.
            std::string object = KVJsonText(KVCommandJson("records", m_output, m_view, elapsed));
            object.resize(object.size() - 2);  // "]}"
            out += object;
        } else if (m_format == "csv") {
            KVAppendCsvHeader(out);
        } else if (m_format == "json") {
            out += '[';
        } else {
            m_table.AppendHeader(out);
        }
        // From here on Abandon has something to take back.
        m_begun = true;
    }
    void Row(const RecordRow& r) {
        std::string& out = m_out.Text();
        if (m_json || m_format == "json") {
            // Separators go before a row, since nobody knows yet whether another will follow. With
            // --format json each record starts on a new line and a comma ends the line before it;
            // in the --json object a bare comma parts them.
            out += m_first ? (m_json ? "" : "\n") : (m_json ? "," : ",\n");
            KVAppendJsonRecord(out, r);
        } else if (m_format == "csv") {
            KVAppendCsvLine(out, r);
        } else {
            m_table.AppendLine(out, r);
        }
        m_first = false;
        // Called once the row is complete, so whatever the buffer passes on here ends at a row's
        // end.
        m_out.Gathered();
    }
    void End() {
        if (m_json) {
            // Puts back the two characters that Begin cut off; jsonWritten then says that the
            // object is already out.
            m_out.Text() += "]}\n";
            m_output.jsonWritten = true;
        } else if (m_format == "json") {
            // With no rows the brackets close on one line, as "[]".
            m_out.Text() += m_first ? "]\n" : "\n]\n";
        }
        m_out.Flush();
    }
    // A pass failed part way: what went out is taken back where it can be;
    // what cannot (a pipe) stays, unfinished, and the failure's own object
    // does not follow it.
    void Abandon() {
        // Begin did not run, so neither the output nor the yield holds anything of the listing.
        if (!m_begun) return;
        m_out.Abandon();
        // The empty array from Begin would otherwise make the failure's object look like a listing
        // that found no records.
        m_output.yield.erase("records");
        if (m_json && !m_out.TakenBack()) m_output.jsonWritten = true;
    }

    const std::string m_format;
    const bool m_json;
    CliView& m_view;
    CommandOutput& m_output;
    const std::chrono::steady_clock::time_point m_started;
    StdoutBuffer m_out;
    // Carries the widths from the measuring pass to the writing pass.
    RecordTable m_table;
    bool m_begun = false;
    bool m_first = true;
};

// The source can be run more than once, as a table needs. It keeps its own copy of the filter but
// refers to the store, which must stay open as long as the source is used.
RowSource FileRows(RecordsStore& store, const RecordFilter& filter) {
    return [&store, filter](const std::vector<RecordColumn>& columns, const std::function<void()>& begin,
                            const std::function<void(const RecordRow&)>& row) {
        return store.Scan(filter, columns, begin, row);
    };
}

// The server's records as rows; a record's texts live while its row is handed out.
RowSource ServerRows(PgSession& session, const RecordFilter& filter) {
    // The columns asked for are ignored, as the query hands over whole records. A table runs this
    // source twice, and so sends the query twice.
    return [&session, filter](const std::vector<RecordColumn>&, const std::function<void()>& begin,
                              const std::function<void(const RecordRow&)>& row) {
        bool begun = false;
        const bool ok = KVQueryServerRecords(session, filter, [&](const ProductionRecord& r) {
            // The query does not announce its start, so the first record does.
            if (!begun) begin();
            begun = true;
            RecordRowTexts texts;
            row(KVRecordRowOf(r, texts));
        });
        // An empty answer still needs its header or brackets; a query that failed before its first
        // row must not get them.
        if (ok && !begun) begin();
        return ok;
    };
}

// Takes the output by value, so keys already in its yield, such as records_server, go back
// together with the reason.
CommandOutput Failed(CliView& view, CommandOutput output, int exitClass, const std::string& reason) {
    view.Note(reason);
    output.status = reason;
    output.exitClass = exitClass;
    return output;
}

// The summary in the format asked; with --json into the command's object.
void WriteSummary(const std::vector<RecordSummary>& rows, const RecordsOptions& options, CliView& view,
                  CommandOutput& output) {
    // Filled for the text formats too: --format json prints this same value.
    output.yield["summary"] = KVSummaryJson(rows);
    if (view.Json()) return;
    StdoutBuffer out;
    out.Text() = options.format == "csv"    ? KVSummaryCsv(rows)
                 : options.format == "json" ? KVJsonText(output.yield["summary"]) + "\n"
                                            : KVSummaryTable(rows);
}

// The workspace's records server; none (after a usage note) when no setting names one.
std::optional<ServerAddress> ServerOf(const std::wstring& workspace, CliView& view, const char* what) {
    // `what` is the option or command that needs the server; the note opens with it.
    std::optional<ServerAddress> server = KVRecordsServerOf(workspace);
    if (!server)
        view.Note(std::string(what) + ": no records server is set: give [Records] Server=postgresql://... in " +
                  KVToNarrow(workspace) + "/" + KV_WORKSPACE_SETTINGS_FILE + ", or OMNIBURN_RECORDS_SERVER");
    return server;
}

CommandOutput FromServer(const ServerAddress& server, const RecordFilter& filter, const RecordsOptions& options,
                         CliView& view) {
    CommandOutput output;
    PgSession session;
    if (!KVConnectRecordsServer(server, session, view, output)) return output;
    const ServerSchema schema = KVPrepareServerSchema(session, false);
    // A server without the schema counts as one without records: the exit class stays as it is,
    // and `begin` alone still writes the header or the empty JSON array, so a script can read the
    // result like any other.
    if (schema.state == ServerSchemaState::Missing) {
        view.Note("no records yet: records server " + server.shown + ": " + schema.error);
        if (options.summary)
            WriteSummary({}, options, view, output);
        else
            Listing(options, view, output).Write([](auto&, auto& begin, auto&) { return begin(), true; });
        return output;
    }
    if (schema.state != ServerSchemaState::Ready)
        return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + schema.error);
    bool ok = true;
    if (options.summary) {
        std::vector<RecordSummary> rows;
        ok = KVQueryServerSummary(session, filter, rows);
        // Written only after the query has succeeded, so a failure puts no partial summary on
        // standard output.
        if (ok) WriteSummary(rows, options, view, output);
    } else {
        ok = Listing(options, view, output).Write(ServerRows(session, filter));
    }
    if (!ok) return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + session.Error());
    return output;
}

CommandOutput Pending(const ServerAddress& server, const std::string& file, const RecordFilter& filter,
                      const RecordsOptions& options, CliView& view) {
    // Works from the file alone, without connecting: server.shown is the key by which the file
    // tells how far the upload to that server has come.
    CommandOutput output;
    output.yield["records_file"] = file;
    output.yield["records_server"] = server.shown;
    RecordsStore store;
    UploadMark mark;
    int64_t waiting = 0;
    if (!store.Open(file, false)) {
        // No file yet means that nothing waits: the store stays closed, the count stays 0 and an
        // empty listing follows. Any other failure to open ends the command.
        if (store.Failure() != RecordsFailure::Missing) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    } else if (!store.ReadUploadMark(server.shown, mark) || !store.CountAfter(mark.lastId, waiting)) {
        return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    }
    // Set before the listing, because with --json Begin writes out the yield as it then stands.
    // The count ignores the filter: with 12 records waiting, 3 of them of the product asked for,
    // it says 12 while the listing shows 3.
    output.yield["pending"] = waiting;
    output.yield["server_tried"] = mark.tried.empty() ? KVJson() : KVJson(mark.tried);
    output.yield["server_error"] = mark.error.empty() ? KVJson() : KVJson(mark.error);
    RecordFilter after = filter;
    // Only what has ended waits: a running record is sent once it has.
    after.afterSeq = mark.lastId;
    // Without an open file the source has no rows to give and just calls `begin`.
    const bool ok = Listing(options, view, output).Write(store.IsOpen() ? FileRows(store, after)
                                                                        : [](auto&, auto& begin, auto&) {
                                                                              return begin(), true;
                                                                          });
    if (!ok) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    // The verb follows the number: "1 record waits", "3 records wait".
    view.Note(waiting ? Count(waiting) + (waiting == 1 ? " waits" : " wait") + " for " + server.shown
                      : "nothing waits for " + server.shown);
    // As the file holds them, which any writer of the file may have put there.
    if (!mark.error.empty())
        view.Note("the last try, " + KVVisibleText(mark.tried) + ", failed: " + KVVisibleText(mark.error));
    return output;
}

// --serial: a number, or with --product the serial's text as that product writes it.
bool SerialOf(CliView& view, const std::wstring& workspace, const RecordsOptions& records, int64_t& serial) {
    uint64_t number = 0;
    // Tried first, so a plain number is taken as the serial itself even with --product.
    if (KVParseNumber(records.serial, KV_SERIAL_MAX, number)) {
        serial = static_cast<int64_t>(number);
        return true;
    }
    if (!records.product.empty()) {
        const SerialSettings s =
            KVReadSerialSettings(workspace + L"/ProductList/" + KVToWide(records.product) + L".ini").settings;
        // KVSerialOfBytes gets a pointer without a length, so the text must first have exactly the
        // length that the product writes: SN000123 can match only where s.length is 8.
        if (s.numbered && records.serial.size() == s.length &&
            KVSerialOfBytes(s, reinterpret_cast<const uint8_t*>(records.serial.data()), number)) {
            serial = static_cast<int64_t>(number);
            return true;
        }
    }
    view.Note("--serial '" + records.serial + "' is no serial: give its number (123, or 0x7B), or with --product its "
              "text as that product writes it (SN000123)");
    return false;
}

}  // namespace

bool KVConnectRecordsServer(const ServerAddress& server, PgSession& session, CliView& view, CommandOutput& output) {
    // Set before the checks, so that a failure names the server as well.
    output.yield["records_server"] = server.shown;
    // An address that is set but cannot be used is reported with its own error, without an attempt
    // to connect.
    if (!server.Usable()) {
        output = Failed(view, output, CLI_EXIT_RECORDS, server.error);
        return false;
    }
    if (!session.Connect(server.conninfo, kConnectTimeout)) {
        output = Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + session.Error());
        return false;
    }
    return true;
}

CommandOutput RunRecords(const CliOptions& options, const RecordsOptions& records, CliView& view) {
    std::wstring workspace;
    if (!KVCliWorkspace(options, view, workspace)) return KVExitWith(CLI_EXIT_USAGE);
    RecordFilter filter;
    // One moment serves both bounds: --since 7d --until 1d spans exactly six days.
    const int64_t now = KVUtcNowMs();
    if (!TimeBound(view, "--since", records.since, now, filter.since) ||
        !TimeBound(view, "--until", records.until, now, filter.until))
        return KVExitWith(CLI_EXIT_USAGE);
    filter.product = records.product;
    filter.lot = records.lot;
    filter.workOrder = records.workOrder;
    filter.operatorName = records.operatorName;
    filter.operation = records.operation;
    filter.failedOnly = records.failed;
    if (!records.serial.empty() && !SerialOf(view, workspace, records, filter.serial)) return KVExitWith(CLI_EXIT_USAGE);

    if (records.server || records.pending) {
        // Refused before a source is chosen, so this holds even when --server is given too.
        if (records.pending && records.summary) {
            view.Note("--summary counts the file's or the server's records, not those that wait");
            return KVExitWith(CLI_EXIT_USAGE);
        }
        const std::optional<ServerAddress> server =
            ServerOf(workspace, view, records.server ? "--server" : "--pending");
        if (!server) return KVExitWith(CLI_EXIT_USAGE);
        // With both options given, --server wins over --pending.
        return records.server ? FromServer(*server, filter, records, view)
                              : Pending(*server, KVRecordsFilePath(workspace), filter, records, view);
    }

    CommandOutput output;
    output.yield["records_file"] = KVRecordsFilePath(workspace);
    RecordsStore store;
    // Opened without creating the file: a missing one is noted and leads to an empty result with
    // the exit class unchanged.
    if (!store.Open(KVRecordsFilePath(workspace), false)) {
        if (store.Failure() != RecordsFailure::Missing) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
        view.Note("no records yet: " + store.Error());
    }
    if (records.summary) {
        std::vector<RecordSummary> rows;
        // With a closed store the rows stay empty, and a summary of nothing is written.
        if (store.IsOpen() && !store.Summary(filter, rows)) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
        WriteSummary(rows, records, view, output);
        return output;
    }
    const bool ok = Listing(records, view, output).Write(store.IsOpen() ? FileRows(store, filter)
                                                                        : [](auto&, auto& begin, auto&) {
                                                                              return begin(), true;
                                                                          });
    if (!ok) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    return output;
}

CommandOutput RunRecordsSync(const CliOptions& options, const RecordsOptions& records, CliView& view) {
    std::wstring workspace;
    if (!KVCliWorkspace(options, view, workspace)) return KVExitWith(CLI_EXIT_USAGE);
    const std::optional<ServerAddress> server = ServerOf(workspace, view, "records sync");
    if (!server) return KVExitWith(CLI_EXIT_USAGE);
    CommandOutput output;
    const std::string file = KVRecordsFilePath(workspace);
    output.yield["records_file"] = file;
    output.yield["records_server"] = server->shown;
    // A workspace with no records yet gets its file: the server is still
    // checked, and its schema made, so that a line can set it up from here.
    RecordsStore store;
    // Without the `false` that the reading commands pass, Open makes a missing file.
    if (!store.Open(file)) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    RecordsUploader uploader(*server);
    const UploadPass pass = uploader.SendPending(store, true, records.all);
    // Filled in whether or not the pass succeeded, so one that broke off still reports its counts.
    output.yield["sent"] = pass.sent;
    output.yield["stored"] = pass.stored;
    // A negative count means that the number is not known: null in the object, and left out of the
    // status.
    output.yield["pending"] = pass.pending >= 0 ? KVJson(pass.pending) : KVJson();
    output.yield["server_error"] = pass.ok ? KVJson() : KVJson(pass.error);
    // What a pass sent, and of that what the server did not hold yet: a
    // server sent everything again says so (0 new).
    output.status = std::to_string(pass.sent) + " sent, " + std::to_string(pass.stored) + " new, to " + server->shown;
    if (pass.pending >= 0) output.status += "; " + std::to_string(pass.pending) + " wait";
    view.PrintLine(output.status);
    // Unlike Failed, this keeps the counts as the status; the reason goes into the note and
    // server_error.
    if (!pass.ok) {
        view.Note(pass.error);
        output.exitClass = CLI_EXIT_RECORDS;
    }
    return output;
}
