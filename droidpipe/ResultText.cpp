/*
 * Looks a result code's name up in the shared table for logs.
 */
#include "droidpipe/ResultText.h"

#include "shared/KVResultNames.h"

namespace droidpipe {

std::string ResultName(int code) { return KVBridgeBoardResultName(code); }

}  // namespace droidpipe
