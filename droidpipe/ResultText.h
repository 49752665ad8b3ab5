#pragma once
// The name of a bridge-board result code as the logs show it, from Hublane's Result2String.

#include <string>

namespace droidpipe {

std::string ResultName(int code);

}  // namespace droidpipe
