#include "omniburn/cli/CommandOutput.h"

#include "omniburn/cli/CliView.h"
#include "omniburn/cli/StdoutBuffer.h"
#include "omniburn/core/status/ResultName.h"

CommandOutput KVExitWith(int exitClass) {
    CommandOutput output;
    output.exitClass = exitClass;
    return output;
}

namespace {

// The code a failure of `exitClass` is named by when the command had none
// of its own: "result" never says success for a command that failed. A
// chip operation that succeeded keeps its 0 when only its record went
// wrong: the chip is what "result" speaks of, record_error of the record.
int ResultOf(const CommandOutput& output) {
    if (output.result != 0 || output.exitClass == CLI_EXIT_SUCCESS) return output.result;
    if (output.exitClass == CLI_EXIT_RECORDS && (output.outcome ? output.outcome->result == 0 : output.operationsPassed))
        return 0;
    switch (output.exitClass) {
    case CLI_EXIT_USAGE: return KV_BB_BAD_PARAMETER;
    case CLI_EXIT_FILE: return KV_PF_LOAD_FAILED;
    case CLI_EXIT_BOARD: return KV_BB_DEVICE_OPEN_FAILED;
    case CLI_EXIT_IDENTITY: return KV_MP_DETECT_ID_FAILED;
    default: return KV_MP_UNKNOWN_ERROR;
    }
}

}  // namespace

KVJson KVCommandJson(const std::string& command, const CommandOutput& output, const CliView& view,
                     int64_t elapsedMs) {
    const OperationOutcome* outcome = output.outcome ? &*output.outcome : nullptr;
    KVJson object = KVJson::object();
    object["command"] = command;
    object["status"] = output.status;
    const int result = ResultOf(output);
    object["result"] = result;
    object["result_name"] = KVResultName(result);
    object["exit_class"] = output.exitClass;
    object["exit_class_name"] = KVExitClassName(output.exitClass);
    object["messages"] = view.Messages();
    object["notes"] = view.Notes();
    object["duration_ms"] = outcome ? outcome->durationMs : elapsedMs;
    object["record_id"] = outcome && outcome->recorded ? KVJson(outcome->recordId) : KVJson();
    // A deferred record has its uid already: it waits in the spool under it.
    object["record_uid"] = outcome && !outcome->recordUid.empty() ? KVJson(outcome->recordUid) : KVJson();
    object["record_error"] = outcome && !outcome->recordError.empty() ? KVJson(outcome->recordError) : KVJson();
    object["record_deferred"] = outcome && outcome->recordDeferred;
    for (const auto& [key, value] : output.yield.items()) object[key] = value;
    return object;
}

void KVWriteCommandJson(const KVJson& object, const CommandOutput& output, StdoutBuffer& out) {
    const std::string text = KVJsonText(object);
    if (!output.streamed) {
        out.Text() += text;
        out.Text() += '\n';
        out.Flush();
        return;
    }
    // The object without its closing brace, then the streamed field and the brace.
    out.Text().append(text, 0, text.size() - 1);
    if (!object.empty()) out.Text() += ',';
    out.Text() += '"' + output.streamed->key + "\":";
    output.streamed->write(out);
    out.Text() += "}\n";
    out.Flush();
}
