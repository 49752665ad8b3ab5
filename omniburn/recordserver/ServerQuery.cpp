/*
 * Reads records back from the server, either as full rows or as counts per product, lot and
 * operation. Both queries turn the filter into a WHERE clause with numbered parameters, append it
 * to a fixed SELECT and convert each returned row in a callback. The text of the SQL and the list
 * of parameters grow together, so a parameter has to be added before its number is written.
 */
#include "omniburn/recordserver/ServerQuery.h"

#include <cstdlib>
#include <vector>

#include "omniburn/records/RecordJson.h"

namespace {

// Listings are not bounded in time: a whole line's records may take a while.
constexpr auto kTimeout = std::chrono::hours(24);

// The row callback reads these columns by position, so new ones belong after serial or need its
// indexes moved. The alias time is text cut to milliseconds; sort_time keeps the column's own
// value for ordering.
const char* const kSelect =
    "SELECT id, uid, to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS time, station, os_user,"
    " front_end, product, plugin_library, plugin_version, board_index, board, chip_id, file_path, file_sha256,"
    " operation, result, result_name, status, messages::text, duration_ms, state, lot, work_order, \"operator\","
    " board_serial, simulated, serial, records.time AS sort_time"
    " FROM omniburn.records";

int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// A filter as conditions over the server's columns, its texts as parameters.
struct Where {
    std::vector<PgParam> params;
    std::string sql;

    explicit Where(const RecordFilter& filter) {
        // Filter values travel as parameters and only fixed text enters the SQL: a product and a
        // lot give " WHERE product = $1 AND lot = $2". A null `value` adds a condition that takes
        // no parameter.
        auto condition = [&](const std::string& text, const std::string* value) {
            sql += sql.empty() ? " WHERE " : " AND ";
            if (value) {
                params.push_back({0, *value});
                sql += text + "$" + std::to_string(params.size());
            } else {
                sql += text;
            }
        };
        // In WHERE, time means the table's column, not the text alias of the SELECT. The range
        // includes since and excludes until, so adjoining ranges share no record.
        if (!filter.since.empty()) condition("time >= ", &filter.since);
        if (!filter.until.empty()) condition("time < ", &filter.until);
        if (!filter.product.empty()) condition("product = ", &filter.product);
        if (!filter.lot.empty()) condition("lot = ", &filter.lot);
        if (!filter.workOrder.empty()) condition("work_order = ", &filter.workOrder);
        if (!filter.operatorName.empty()) condition("\"operator\" = ", &filter.operatorName);
        if (!filter.operation.empty()) condition("operation = ", &filter.operation);
        const std::string serial = std::to_string(filter.serial);
        // 0 is a serial like any other; a negative value means no condition.
        if (filter.serial >= 0) condition("serial = ", &serial);
        // A station sends only records that ended: done, or interrupted (a failure).
        if (filter.failedOnly) condition("(state = 'interrupted' OR result <> 0)", nullptr);
    }
};

}  // namespace

bool KVQueryServerRecords(PgSession& session, const RecordFilter& filter,
                          const std::function<void(const ProductionRecord&)>& row) {
    Where where(filter);
    std::vector<PgParam>& params = where.params;
    std::string sql = std::string(kSelect) + where.sql;
    // The inner query sorts downwards so that LIMIT keeps the latest records, and the outer ORDER
    // BY turns them oldest first again. With a product filter and newest 50, the product is $1 and
    // the limit $2. Zero leaves the listing unlimited.
    if (filter.newest) {
        params.push_back({0, std::to_string(filter.newest)});
        sql = "SELECT * FROM (" + sql + " ORDER BY sort_time DESC, id DESC LIMIT $" + std::to_string(params.size()) +
              "::bigint) AS newest";
    }
    sql += " ORDER BY sort_time, id";
    return session.Exec(sql, params, kTimeout, [&](const PgRow& s) {
        ProductionRecord r;
        // This is the server's own id; the uploader stores the station's id in station_id, which
        // is not selected here.
        r.id = Number(s.Text(0));
        r.uid = s.Text(1);
        r.time = s.Text(2);
        r.station = s.Text(3);
        r.osUser = s.Text(4);
        r.frontEnd = s.Text(5);
        r.product = s.Text(6);
        r.pluginLibrary = s.Text(7);
        r.pluginVersion = s.Text(8);
        // Reverses the upload, which writes a negative board index, simulated flag or serial as
        // NULL.
        r.boardIndex = s.Null(9) ? -1 : static_cast<int>(Number(s.Text(9)));
        r.board = s.Text(10);
        r.chipId = s.Text(11);
        r.filePath = s.Text(12);
        r.fileSha256 = s.Text(13);
        r.operation = s.Text(14);
        r.result = static_cast<int>(Number(s.Text(15)));
        r.resultName = s.Text(16);
        r.status = s.Text(17);
        r.messages = KVRecordMessagesOf(s.Text(18));
        r.durationMs = Number(s.Text(19));
        KVRecordStateOf(s.Text(20), r.state);
        r.lot = s.Text(21);
        r.workOrder = s.Text(22);
        r.operatorName = s.Text(23);
        r.boardSerial = s.Text(24);
        // PostgreSQL writes a boolean as "t" or "f" in text, giving 1 or 0 here, with -1 for NULL.
        r.simulated = s.Null(25) ? -1 : s.Text(25) == "t";
        r.serial = s.Null(26) ? -1 : Number(s.Text(26));
        row(r);
    });
}

bool KVQueryServerSummary(PgSession& session, const RecordFilter& filter, std::vector<RecordSummary>& rows) {
    rows.clear();
    const Where where(filter);
    // The uploader stores an empty product or lot as NULL; coalesce turns it back into empty text,
    // and grouping by position uses that result. Interrupted records are counted apart, whatever
    // their result code.
    const std::string sql =
        "SELECT coalesce(product, ''), coalesce(lot, ''), operation,"
        " count(*) FILTER (WHERE state = 'done' AND result = 0), count(*) FILTER (WHERE state = 'done' AND result <> 0),"
        " count(*) FILTER (WHERE state = 'interrupted'), 0 FROM omniburn.records" +
        where.sql + " GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";
    return session.Exec(sql, where.params, kTimeout, [&](const PgRow& s) {
        RecordSummary r;
        r.product = s.Text(0);
        r.lot = s.Text(1);
        r.operation = s.Text(2);
        r.counts.passed = Number(s.Text(3));
        r.counts.failed = Number(s.Text(4));
        r.counts.interrupted = Number(s.Text(5));
        rows.push_back(std::move(r));
    });
}
