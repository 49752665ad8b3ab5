#include "omniburn/core/status/OperatorStatus.h"

#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/KVMemProgram.h"
#include "shared/common/TextConvert.h"

OperatorStatus KVSucceeded(const wchar_t* operation, const wchar_t* successText, IKVMemProgram* plugin) {
    OperatorStatus status{successText, KV_STATUS_BLACK, operation};
    if (!plugin || plugin->GetInterfaceVersion() <= 0x100) return status;
    const char* info = plugin->GetInfoMessage();
    if (info && *info) {
        status.explanation = KVToWide(info);
        status.icon = MessageIcon::Information;
    }
    return status;
}

OperatorStatus KVFailed(const wchar_t* operation, int result, const wchar_t* failureFormat, IKVMemProgram* plugin) {
    OperatorStatus status{KVFill(failureFormat, {KVToWide(KVResultName(result))}), KV_STATUS_RED, operation};
    status.icon = MessageIcon::Error;
    if (plugin) {
        const char* error = plugin->GetErrorMessage();
        if (error && *error) status.explanation = KVToWide(error);
    }
    return status;
}

OperatorStatus KVStatusOf(const wchar_t* operation, int result, const wchar_t* successText,
                          const wchar_t* failureFormat, IKVMemProgram* plugin) {
    return result != 0 ? KVFailed(operation, result, failureFormat, plugin)
                       : KVSucceeded(operation, successText, plugin);
}
