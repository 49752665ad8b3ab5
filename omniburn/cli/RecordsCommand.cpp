#include "omniburn/cli/RecordsCommand.h"

#include <cstdio>
#include <vector>

#include "omniburn/cli/CliView.h"
#include "omniburn/core/RecordsFile.h"
#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordListing.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"

namespace {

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

    CommandOutput output;
    output.yield["records_file"] = KVRecordsFilePath(workspace);
    output.yield["records"] = KVJson::array();
    RecordsStore store;
    if (!store.Open(KVRecordsFilePath(workspace), false)) {
        if (store.Failure() != RecordsFailure::Missing) {
            view.Note(store.Error());
            output.status = store.Error();
            output.exitClass = CLI_EXIT_RECORDS;
            return output;
        }
        view.Note("no records yet: " + store.Error());
    }
    const bool text = !view.Json();
    std::vector<ProductionRecord> table;
    bool first = true;
    if (text && records.format == "csv") Write(KVRecordsCsvHeader());
    if (text && records.format == "json") Write("[");
    auto row = [&](const ProductionRecord& r) {
        if (!text) {
            output.yield["records"].push_back(KVRecordJson(r));
        } else if (records.format == "csv") {
            Write(KVRecordCsvLine(r));
        } else if (records.format == "json") {
            Write((first ? "\n" : ",\n") + KVJsonText(KVRecordJson(r)));
        } else {
            table.push_back(r);
        }
        first = false;
    };
    if (store.IsOpen() && !store.Query(filter, row)) {
        if (text && records.format == "json") Write("\n]\n");
        std::fflush(stdout);
        view.Note(store.Error());
        output.status = store.Error();
        output.exitClass = CLI_EXIT_RECORDS;
        return output;
    }
    if (text && records.format == "json") Write(first ? "]\n" : "\n]\n");
    if (text && records.format == "table") Write(KVRecordsTable(table));
    std::fflush(stdout);
    return output;
}
