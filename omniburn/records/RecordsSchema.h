#pragma once
// The records file's schema. Its version is the file's user_version; each
// step upgrades a file of the version before it, and a new file runs every
// step, so that an upgraded file and a new one are alike.

#include <string>

struct sqlite3;

enum : int {
    // 1: the records table with its index on time.
    // 2: a station-unique id per record, so that an upload never duplicates one.
    // 3: the uploads table: how far each records server has the file's records.
    // 4: record before burn (state, the writing process, the order rows
    //    became final in), lot, work order and operator, the board's serial
    //    and whether it is simulated.
    // 5: serial numbers: the serial of each record, the blocks of serials
    //    this station holds from its line's records server, and the
    //    station file's own identity there.
    KV_RECORDS_SCHEMA_VERSION = 5,
};

// Runs the steps after version `from` inside the caller's transaction and
// sets the file's version; false with the database's reason.
bool KVUpgradeRecordsSchema(sqlite3* db, int from, std::string& error);
