#pragma once
// The name of a bridge-board result code as the logs show it: the names
// Hublane's Result2String gives, from the same table (shared/KVResultNames.h).

#include <string>

namespace droidpipe {

std::string ResultName(int code);

}  // namespace droidpipe
