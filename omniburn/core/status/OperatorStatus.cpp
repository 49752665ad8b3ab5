/*
 * Builds the status an operator sees after an operation. KVStatusOf takes result 0 as success and
 * anything else as failure; either way the plug-in may add an explanation, and it may be null.
 */
#include "omniburn/core/status/OperatorStatus.h"

#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/KVMemProgram.h"
#include "shared/common/TextConvert.h"

OperatorStatus KVSucceeded(const wchar_t* operation, const wchar_t* successText, IKVMemProgram* plugin) {
    OperatorStatus status{successText, KV_STATUS_BLACK, operation};
    // At version 0x100 or lower the plug-in is not asked for an information message.
    if (!plugin || plugin->GetInterfaceVersion() <= 0x100) return status;
    const char* info = plugin->GetInfoMessage();
    if (info && *info) {
        status.explanation = KVToWide(info);
        status.icon = MessageIcon::Information;
    }
    return status;
}

std::wstring KVFirstLine(const std::wstring& text) {
    // Leading blank lines are skipped, and text of nothing but blanks gives an empty result.
    const size_t begin = text.find_first_not_of(L" \t\r\n");
    if (begin == std::wstring::npos) return L"";
    size_t end = text.find_first_of(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    while (end > begin && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    return text.substr(begin, end - begin);
}

OperatorStatus KVFailed(const wchar_t* operation, int result, const wchar_t* failureFormat, IKVMemProgram* plugin) {
    OperatorStatus status{KVFill(failureFormat, {KVToWide(KVResultName(result))}), KV_STATUS_RED, operation};
    status.icon = MessageIcon::Error;
    if (plugin) {
        const char* error = plugin->GetErrorMessage();
        if (error && *error) status.explanation = KVToWide(error);
    }
    // Why, where the plug-in says it: the status line is what the records,
    // the result area and the command line keep.
    const std::wstring reason = KVFirstLine(status.explanation);
    // The heading must be copied before the reason is appended. An explanation of "No answer",
    // then a second line, turns "Program failed (KV_BB_TIMEOUT)" into "Program failed
    // (KV_BB_TIMEOUT): No answer"; the explanation keeps both lines.
    if (!reason.empty()) {
        // The box says it in full under the line without it.
        status.heading = status.text;
        status.text += L": " + reason;
    }
    return status;
}

OperatorStatus KVStatusOf(const wchar_t* operation, int result, const wchar_t* successText,
                          const wchar_t* failureFormat, IKVMemProgram* plugin) {
    return result != 0 ? KVFailed(operation, result, failureFormat, plugin)
                       : KVSucceeded(operation, successText, plugin);
}
