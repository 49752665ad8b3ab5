#include "omniburn/cli/RecordsCommand.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "omniburn/cli/CliView.h"
#include "omniburn/core/recorder/RecordsFile.h"
#include "omniburn/recordserver/PgSession.h"
#include "omniburn/recordserver/RecordsUploader.h"
#include "omniburn/recordserver/ServerQuery.h"
#include "omniburn/recordserver/ServerSchema.h"
#include "omniburn/recordserver/ServerSetting.h"
#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordListing.h"
#include "shared/common/VisibleText.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"
#include "shared/common/TextConvert.h"

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(15);

// False after a usage note when the text is no time.
bool TimeBound(CliView& view, const char* option, const std::string& text, int64_t now, std::string& bound) {
    if (text.empty()) return true;
    int64_t ms = 0;
    if (!KVParseRecordTime(text, now, ms)) {
        view.Note(std::string(option) + " '" + text +
                  "' is not a time: give 2025-03-04, 2025-03-04T12:30[:45[.123]] (UTC, or with Z or +HH:MM), "
                  "or 30m, 12h, 7d for that long ago");
        return false;
    }
    bound = KVUtcTimeText(ms);
    return true;
}

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string Count(int64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// The records as the format asks, written as they come; with --json into
// the command's object instead.
class Listing {
public:
    Listing(const RecordsOptions& options, CliView& view, CommandOutput& output)
        : m_format(options.format), m_text(!view.Json()), m_output(output) {
        m_output.yield["records"] = KVJson::array();
        if (m_text && m_format == "csv") Write(KVRecordsCsvHeader());
        if (m_text && m_format == "json") Write("[");
    }
    void Row(const ProductionRecord& r) {
        if (!m_text)
            m_output.yield["records"].push_back(KVRecordJson(r));
        else if (m_format == "csv")
            Write(KVRecordCsvLine(r));
        else if (m_format == "json")
            Write((m_first ? "\n" : ",\n") + KVJsonText(KVRecordJson(r)));
        else
            m_table.push_back(r);
        m_first = false;
    }
    // Ends the listing, also after a failure part way.
    void End() {
        if (m_text && m_format == "json") Write(m_first ? "]\n" : "\n]\n");
        if (m_text && m_format == "table") Write(KVRecordsTable(m_table));
        std::fflush(stdout);
    }

private:
    const std::string m_format;
    const bool m_text;
    CommandOutput& m_output;
    std::vector<ProductionRecord> m_table;
    bool m_first = true;
};

CommandOutput Failed(CliView& view, CommandOutput output, int exitClass, const std::string& reason) {
    view.Note(reason);
    output.status = reason;
    output.exitClass = exitClass;
    return output;
}

// The workspace's records server; none (after a usage note) when no setting names one.
std::optional<ServerAddress> ServerOf(const std::wstring& workspace, CliView& view, const char* what) {
    std::optional<ServerAddress> server = KVRecordsServerOf(workspace);
    if (!server)
        view.Note(std::string(what) + ": no records server is set: give [Records] Server=postgresql://... in " +
                  KVToNarrow(workspace) + "/" + KV_WORKSPACE_SETTINGS_FILE + ", or OMNIBURN_RECORDS_SERVER");
    return server;
}

CommandOutput FromServer(const ServerAddress& server, const RecordFilter& filter, const RecordsOptions& options,
                         CliView& view) {
    CommandOutput output;
    output.yield["records_server"] = server.shown;
    if (!server.Usable()) return Failed(view, output, CLI_EXIT_RECORDS, server.error);
    PgSession session;
    if (!session.Connect(server.conninfo, kConnectTimeout))
        return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + session.Error());
    const ServerSchema schema = KVPrepareServerSchema(session, false);
    if (schema.state == ServerSchemaState::Missing) {
        Listing(options, view, output).End();
        view.Note("no records yet: records server " + server.shown + ": " + schema.error);
        return output;
    }
    if (schema.state != ServerSchemaState::Ready)
        return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + schema.error);
    Listing listing(options, view, output);
    const bool ok = KVQueryServerRecords(session, filter, [&](const ProductionRecord& r) { listing.Row(r); });
    listing.End();
    if (!ok) return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + session.Error());
    return output;
}

CommandOutput Pending(const ServerAddress& server, const std::string& file, const RecordFilter& filter,
                      const RecordsOptions& options, CliView& view) {
    CommandOutput output;
    output.yield["records_file"] = file;
    output.yield["records_server"] = server.shown;
    RecordsStore store;
    UploadMark mark;
    int64_t waiting = 0;
    if (!store.Open(file, false)) {
        if (store.Failure() != RecordsFailure::Missing) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    } else if (!store.ReadUploadMark(server.shown, mark) || !store.CountAfter(mark.lastId, waiting)) {
        return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    }
    output.yield["pending"] = waiting;
    output.yield["server_tried"] = mark.tried.empty() ? KVJson() : KVJson(mark.tried);
    output.yield["server_error"] = mark.error.empty() ? KVJson() : KVJson(mark.error);
    Listing listing(options, view, output);
    RecordFilter after = filter;
    after.afterId = mark.lastId;
    const bool ok = !store.IsOpen() || store.Query(after, [&](const ProductionRecord& r) { listing.Row(r); });
    listing.End();
    if (!ok) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    view.Note(waiting ? Count(waiting) + (waiting == 1 ? " waits" : " wait") + " for " + server.shown
                      : "nothing waits for " + server.shown);
    // As the file holds them, which any writer of the file may have put there.
    if (!mark.error.empty())
        view.Note("the last try, " + KVVisibleText(mark.tried) + ", failed: " + KVVisibleText(mark.error));
    return output;
}

}  // namespace

CommandOutput RunRecords(const CliOptions& options, const RecordsOptions& records, CliView& view) {
    std::wstring workspace;
    if (!KVCliWorkspace(options, view, workspace)) return KVExitWith(CLI_EXIT_USAGE);
    RecordFilter filter;
    const int64_t now = KVUtcNowMs();
    if (!TimeBound(view, "--since", records.since, now, filter.since) ||
        !TimeBound(view, "--until", records.until, now, filter.until))
        return KVExitWith(CLI_EXIT_USAGE);
    filter.product = records.product;
    filter.failedOnly = records.failed;

    if (records.server || records.pending) {
        const std::optional<ServerAddress> server =
            ServerOf(workspace, view, records.server ? "--server" : "--pending");
        if (!server) return KVExitWith(CLI_EXIT_USAGE);
        return records.server ? FromServer(*server, filter, records, view)
                              : Pending(*server, KVRecordsFilePath(workspace), filter, records, view);
    }

    CommandOutput output;
    output.yield["records_file"] = KVRecordsFilePath(workspace);
    RecordsStore store;
    if (!store.Open(KVRecordsFilePath(workspace), false)) {
        if (store.Failure() != RecordsFailure::Missing) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
        view.Note("no records yet: " + store.Error());
    }
    Listing listing(records, view, output);
    const bool ok = !store.IsOpen() || store.Query(filter, [&](const ProductionRecord& r) { listing.Row(r); });
    listing.End();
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
    if (!store.Open(file)) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
    RecordsUploader uploader(*server);
    const UploadPass pass = uploader.SendPending(store, true, records.all);
    output.yield["sent"] = pass.sent;
    output.yield["stored"] = pass.stored;
    output.yield["pending"] = pass.pending >= 0 ? KVJson(pass.pending) : KVJson();
    output.yield["server_error"] = pass.ok ? KVJson() : KVJson(pass.error);
    output.status = Count(pass.sent) + " sent to " + server->shown;
    if (pass.pending >= 0) output.status += "; " + std::to_string(pass.pending) + " wait";
    view.PrintLine(output.status);
    if (!pass.ok) {
        view.Note(pass.error);
        output.exitClass = CLI_EXIT_RECORDS;
    }
    return output;
}
