/*
 * Gives each record column its name and kind, and turns a record into a row of views on text. The
 * enum RecordColumn indexes the column table, the texts and the row alike, so its order binds them
 * all. KVRecordRowOf puts the values into storage the caller supplies and points the fields at it;
 * the row is good only as long as that storage lives unchanged. State names are read back by
 * comparing with the names written, so the two directions agree.
 */
#include "omniburn/records/RecordRow.h"

#include "omniburn/records/RecordJson.h"

namespace {

struct ColumnInfo {
    const char* name;
    RecordColumnKind kind;
};

// Entry n describes the column of enum value n. As the size is given, a forgotten entry would
// still compile and leave a null name at the end, so a new column needs the same place in both
// lists.
constexpr ColumnInfo kColumns[RC_COUNT] = {
    {"id", RecordColumnKind::Integer},
    {"uid", RecordColumnKind::Text},
    {"time", RecordColumnKind::Text},
    {"station", RecordColumnKind::Text},
    {"os_user", RecordColumnKind::Text},
    {"front_end", RecordColumnKind::Text},
    {"product", RecordColumnKind::Text},
    {"plugin_library", RecordColumnKind::Text},
    {"plugin_version", RecordColumnKind::Text},
    {"board_index", RecordColumnKind::Integer},
    {"board", RecordColumnKind::Text},
    {"chip_id", RecordColumnKind::Text},
    {"file_path", RecordColumnKind::Text},
    {"file_sha256", RecordColumnKind::Text},
    {"operation", RecordColumnKind::Text},
    {"result", RecordColumnKind::Integer},
    {"result_name", RecordColumnKind::Text},
    {"status", RecordColumnKind::Text},
    {"messages", RecordColumnKind::Messages},
    {"duration_ms", RecordColumnKind::Integer},
    {"state", RecordColumnKind::Text},
    {"lot", RecordColumnKind::Text},
    {"work_order", RecordColumnKind::Text},
    {"operator", RecordColumnKind::Text},
    {"board_serial", RecordColumnKind::Text},
    {"simulated", RecordColumnKind::Flag},
    {"serial", RecordColumnKind::Integer},
};

}  // namespace

// The column indexes the table unchecked; RC_COUNT is no valid argument.
const char* KVRecordColumnName(RecordColumn column) { return kColumns[column].name; }

RecordColumnKind KVRecordColumnKind(RecordColumn column) { return kColumns[column].kind; }

const char* KVRecordStateName(RecordState state) {
    switch (state) {
    case RecordState::Running: return "running";
    case RecordState::Interrupted: return "interrupted";
    case RecordState::Done: break;
    }
    return "done";
}

// The match is exact, case included, and state keeps its old value when no name fits.
bool KVRecordStateOf(const std::string& text, RecordState& state) {
    for (RecordState s : {RecordState::Running, RecordState::Done, RecordState::Interrupted}) {
        if (text == KVRecordStateName(s)) {
            state = s;
            return true;
        }
    }
    return false;
}

RecordRow KVRecordRowOf(const ProductionRecord& r, RecordRowTexts& texts) {
    std::string* v = texts.value;
    v[RC_ID] = std::to_string(r.id);
    v[RC_UID] = r.uid;
    v[RC_TIME] = r.time;
    v[RC_STATION] = r.station;
    v[RC_OS_USER] = r.osUser;
    v[RC_FRONT_END] = r.frontEnd;
    v[RC_PRODUCT] = r.product;
    v[RC_PLUGIN_LIBRARY] = r.pluginLibrary;
    v[RC_PLUGIN_VERSION] = r.pluginVersion;
    // A negative index leaves an empty text, which becomes NULL below; board 0 stays "0".
    v[RC_BOARD_INDEX] = r.boardIndex >= 0 ? std::to_string(r.boardIndex) : "";
    v[RC_BOARD] = r.board;
    v[RC_CHIP_ID] = r.chipId;
    v[RC_FILE_PATH] = r.filePath;
    v[RC_FILE_SHA256] = r.fileSha256;
    v[RC_OPERATION] = r.operation;
    v[RC_RESULT] = std::to_string(r.result);
    v[RC_RESULT_NAME] = r.resultName;
    v[RC_STATUS] = r.status;
    v[RC_MESSAGES] = KVRecordMessagesText(r.messages);
    v[RC_DURATION_MS] = std::to_string(r.durationMs);
    v[RC_STATE] = KVRecordStateName(r.state);
    v[RC_LOT] = r.lot;
    v[RC_WORK_ORDER] = r.workOrder;
    v[RC_OPERATOR] = r.operatorName;
    v[RC_BOARD_SERIAL] = r.boardSerial;
    // Negative gives NULL in the same way, 0 gives "0" and any other value "1".
    v[RC_SIMULATED] = r.simulated < 0 ? "" : r.simulated ? "1" : "0";
    v[RC_SERIAL] = r.serial >= 0 ? std::to_string(r.serial) : "";
    RecordRow row;
    for (int c = 0; c < RC_COUNT; ++c) {
        // What a record may leave empty is NULL in the file; the columns that are always there stay texts.
        const bool always = c == RC_ID || c == RC_UID || c == RC_TIME || c == RC_STATION || c == RC_OS_USER ||
                            c == RC_FRONT_END || c == RC_OPERATION || c == RC_RESULT || c == RC_RESULT_NAME ||
                            c == RC_STATUS || c == RC_MESSAGES || c == RC_DURATION_MS || c == RC_STATE;
        // The pointers are taken only once all texts are final, since a later assignment could
        // move the characters. An empty status thus becomes a text of size 0, an empty lot NULL.
        row.field[c] = {v[c].data(), v[c].size(), !always && v[c].empty()};
    }
    return row;
}
