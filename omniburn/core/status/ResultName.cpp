/*
 * Names a result code by asking the source that owns its range, with a fixed name where the bridge
 * library has none; codes outside those ranges go to the plug-in names.
 */
#include "omniburn/core/status/ResultName.h"

#include "omniburn/core/image/ProgramFile.h"
#include "shared/Hublane.h"
#include "shared/KVResult.h"
#include "shared/KVResultNames.h"

const char* KVResultName(int code) {
    if (code == 0) return "KV_MP_SUCCESS";
    if (KVIsBridgeBoardCode(code)) {
        const char* name = Result2String(code);
        return name ? name : "KV_BB_UNKNOWN_ERROR";
    }
    if (KVIsProgramFileCode(code)) return PF_ResultName(code);
    return KVPluginResultName(code);
}
