#pragma once
// `records`: the workspace's production records as a table, CSV or JSON,
// filtered by time, product and result, for an auditor or a script.

#include <string>

#include "omniburn/cli/CliCommands.h"

struct RecordsOptions {
    std::string since;
    std::string until;
    std::string product;
    bool failed = false;
    std::string format = "table";  // table, csv or json
};

CommandOutput RunRecords(const CliOptions& options, const RecordsOptions& records, CliView& view);
