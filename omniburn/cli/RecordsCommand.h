#pragma once
// `records`: the production records as a table, CSV or JSON, filtered by
// time, product and result, for an auditor or a script: the workspace's
// own file, the records of it that wait for the line's records server
// (--pending), or the server's records of every station (--server).
// `records sync` sends what waits.

#include <string>

#include "omniburn/cli/CliCommands.h"

struct RecordsOptions {
    std::string since;
    std::string until;
    std::string product;
    bool failed = false;
    std::string format = "table";  // table, csv or json
    bool server = false;           // the records server's records instead of the file's
    bool pending = false;          // the file's records the server does not have yet
    bool all = false;              // sync: every record of the file again
};

CommandOutput RunRecords(const CliOptions& options, const RecordsOptions& records, CliView& view);
CommandOutput RunRecordsSync(const CliOptions& options, const RecordsOptions& records, CliView& view);
