/*
 * Passes each message to the shared line writer under Hublane's name.
 */
#include "hublane/HublaneLog.h"

#include "shared/common/LogLine.h"

namespace hublane {

void CHublaneLog::Write(const std::string& message) const { KVAppendLogLine(m_file, "Hublane", message); }

}  // namespace hublane
