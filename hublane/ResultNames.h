#pragma once
// The names of the bridge-board result codes, as Result2String gives them.

namespace hublane {

// The KV_BB_* name of a code from -29 to 0, "KV_BB_POSITIVE_RESULT" for any
// positive value and "KV_BB_UNKNOWN_ERROR" below -29. Static texts.
const char* ResultName(int code);

}  // namespace hublane
