#pragma once
// What a command of omniburn-cli comes to: its exit class, its status line
// and result, the operation it ran, and what it yields, from which --json
// makes one object.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "omniburn/cli/ExitClass.h"
#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/records/RecordJson.h"

class StdoutBuffer;
class CliView;

// A field too large to build as JSON first (the blocks of a large HEX file):
// the --json object gets it last, written straight to the output.
struct StreamedJson {
    std::string key;
    std::function<void(StdoutBuffer&)> write;  // the value's JSON text
};

struct CommandOutput {
    int exitClass = CLI_EXIT_SUCCESS;
    std::string status;                       // the status line; empty when the command shows none
    int result = 0;                           // the result code behind it
    std::optional<OperationOutcome> outcome;  // the chip operation that ran, with its record
    // Without an outcome (a gang's summary): every chip operation passed, only records went wrong.
    bool operationsPassed = false;
    KVJson yield = KVJson::object();          // the command's own fields ("product", "regions", ...)
    std::optional<StreamedJson> streamed;     // one more, after the others
    bool jsonWritten = false;                 // the command wrote its --json object itself, as it went
};

// An output with just an exit class (a usage error, a list).
CommandOutput KVExitWith(int exitClass);

// The --json object: command, status, result, result_name, exit_class,
// exit_class_name, messages, notes, duration_ms, record_id, record_uid,
// record_error, then the yield.
KVJson KVCommandJson(const std::string& command, const CommandOutput& output, const CliView& view,
                     int64_t elapsedMs);
// That object as one line of text, the streamed field last, and a line end.
void KVWriteCommandJson(const KVJson& object, const CommandOutput& output, StdoutBuffer& out);
