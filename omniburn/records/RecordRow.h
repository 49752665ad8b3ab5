#pragma once
// A record as its columns' texts, the way a query hands them out: no copy,
// no parsing, so that a listing of a million records costs what the file's
// reading does. The columns are those a listing shows, in the order of the
// CSV header and the JSON object.

#include <cstddef>
#include <cstdint>
#include <string>

#include "omniburn/records/ProductionRecord.h"

enum RecordColumn : int {
    RC_ID,
    RC_UID,
    RC_TIME,
    RC_STATION,
    RC_OS_USER,
    RC_FRONT_END,
    RC_PRODUCT,
    RC_PLUGIN_LIBRARY,
    RC_PLUGIN_VERSION,
    RC_BOARD_INDEX,
    RC_BOARD,
    RC_CHIP_ID,
    RC_FILE_PATH,
    RC_FILE_SHA256,
    RC_OPERATION,
    RC_RESULT,
    RC_RESULT_NAME,
    RC_STATUS,
    RC_MESSAGES,
    RC_DURATION_MS,
    RC_STATE,
    RC_LOT,
    RC_WORK_ORDER,
    RC_OPERATOR,
    RC_BOARD_SERIAL,
    RC_SIMULATED,
    RC_SERIAL,
    RC_COUNT
};

enum class RecordColumnKind { Integer, Text, Messages, Flag };

// The column's name in the file, the CSV header and JSON ("board_index").
const char* KVRecordColumnName(RecordColumn column);
RecordColumnKind KVRecordColumnKind(RecordColumn column);

struct RecordField {
    const char* text = nullptr;  // not NUL-terminated; valid while the row is handed out
    size_t size = 0;
    bool null = true;
};

struct RecordRow {
    RecordField field[RC_COUNT];
    const RecordField& operator[](RecordColumn column) const { return field[column]; }
};

// A record's texts kept for a row that points into them.
struct RecordRowTexts {
    std::string value[RC_COUNT];
};

// The row of a record, pointing into `texts`: NULL where the file keeps NULL.
RecordRow KVRecordRowOf(const ProductionRecord& record, RecordRowTexts& texts);
