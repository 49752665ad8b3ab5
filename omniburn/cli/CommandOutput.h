#pragma once
// What a command of omniburn-cli comes to: its exit class, its status line
// and result, the operation it ran, and what it yields, from which --json
// makes one object.

#include <cstdint>
#include <optional>
#include <string>

#include "omniburn/cli/ExitClass.h"
#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/records/RecordJson.h"

class CliView;

struct CommandOutput {
    int exitClass = CLI_EXIT_SUCCESS;
    std::string status;                       // the status line; empty when the command shows none
    int result = 0;                           // the result code behind it
    std::optional<OperationOutcome> outcome;  // the chip operation that ran, with its record
    KVJson yield = KVJson::object();          // the command's own fields ("product", "regions", ...)
    bool jsonWritten = false;                 // the command wrote its --json object itself, as it went
};

// An output with just an exit class (a usage error, a list).
CommandOutput KVExitWith(int exitClass);

// The --json object: command, status, result, result_name, exit_class,
// exit_class_name, messages, notes, duration_ms, record_id, record_uid,
// record_error, then the yield.
KVJson KVCommandJson(const std::string& command, const CommandOutput& output, const CliView& view,
                     int64_t elapsedMs);
