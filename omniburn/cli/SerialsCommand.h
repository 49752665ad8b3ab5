#pragma once
// `records serials`: the serial numbers of the workspace's numbered
// products as this station's records know them, given (passed), failed,
// interrupted (or still running) and the ranges still free; with --server,
// every block of serials the line's records server gave, with its station.

#include "omniburn/cli/CliCommands.h"
#include "omniburn/cli/RecordsCommand.h"

CommandOutput RunRecordsSerials(const CliOptions& options, const RecordsOptions& records, CliView& view);
