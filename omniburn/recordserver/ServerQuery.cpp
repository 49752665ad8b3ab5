#include "omniburn/recordserver/ServerQuery.h"

#include <cstdlib>
#include <vector>

#include "omniburn/records/RecordJson.h"

namespace {

// Listings are not bounded in time: a whole line's records may take a while.
constexpr auto kTimeout = std::chrono::hours(24);

const char* const kSelect =
    "SELECT id, uid, to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS time, station, os_user,"
    " front_end, product, plugin_library, plugin_version, board_index, board, chip_id, file_path, file_sha256,"
    " operation, result, result_name, status, messages::text, duration_ms, records.time AS sort_time"
    " FROM omniburn.records";

int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

bool KVQueryServerRecords(PgSession& session, const RecordFilter& filter,
                          const std::function<void(const ProductionRecord&)>& row) {
    std::vector<PgParam> params;
    std::string where;
    auto condition = [&](const std::string& text, const std::string* value) {
        where += where.empty() ? " WHERE " : " AND ";
        if (value) {
            params.push_back({0, *value});
            where += text + "$" + std::to_string(params.size());
        } else {
            where += text;
        }
    };
    if (!filter.since.empty()) condition("time >= ", &filter.since);
    if (!filter.until.empty()) condition("time < ", &filter.until);
    if (!filter.product.empty()) condition("product = ", &filter.product);
    if (filter.failedOnly) condition("result <> 0", nullptr);
    std::string sql = std::string(kSelect) + where;
    if (filter.newest) {
        params.push_back({0, std::to_string(filter.newest)});
        sql = "SELECT * FROM (" + sql + " ORDER BY sort_time DESC, id DESC LIMIT $" + std::to_string(params.size()) +
              "::bigint) AS newest";
    }
    sql += " ORDER BY sort_time, id";
    return session.Exec(sql, params, kTimeout, [&](const PgRow& s) {
        ProductionRecord r;
        r.id = Number(s.Text(0));
        r.uid = s.Text(1);
        r.time = s.Text(2);
        r.station = s.Text(3);
        r.osUser = s.Text(4);
        r.frontEnd = s.Text(5);
        r.product = s.Text(6);
        r.pluginLibrary = s.Text(7);
        r.pluginVersion = s.Text(8);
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
        row(r);
    });
}
