/*
 * Leaves the naming of result codes to the shared KVBridgeBoardResultName.
 */
#include "hublane/ResultNames.h"

#include "shared/KVResultNames.h"

namespace hublane {

const char* ResultName(int code) { return KVBridgeBoardResultName(code); }

}  // namespace hublane
