#pragma once
// `records`: the production records as a table, CSV or JSON, filtered by
// time, product, lot, work order, operator, operation and result, for an
// auditor or a script: the workspace's own file, the records of it that
// wait for the line's records server (--pending), or the server's records
// of every station (--server); with --summary their counts and yield per
// product, lot and operation. Listings are written as they are read, so
// that their length costs no memory; one that fails writes nothing on
// standard output (or, part way, takes back what it can: StdoutBuffer.h).
// `records sync` sends what waits.

#include <string>

#include "omniburn/cli/CliCommands.h"

struct RecordsOptions {
    std::string since;
    std::string until;
    std::string product;
    std::string lot;
    std::string workOrder;
    std::string operatorName;
    std::string operation;
    bool failed = false;
    bool summary = false;          // counts and yield instead of the records
    std::string format = "table";  // table, csv or json
    bool server = false;           // the records server's records instead of the file's
    bool pending = false;          // the file's records the server does not have yet
    bool all = false;              // sync: every record of the file again
    std::string serial;            // only the records of this serial number
};

class PgSession;
struct ServerAddress;
// Connects a records command to the line's server: `output` names it; false
// (the reason noted, in the status and exit class 6) when it cannot be used
// or reached.
bool KVConnectRecordsServer(const ServerAddress& server, PgSession& session, CliView& view, CommandOutput& output);

CommandOutput RunRecords(const CliOptions& options, const RecordsOptions& records, CliView& view);
CommandOutput RunRecordsSync(const CliOptions& options, const RecordsOptions& records, CliView& view);
