/*
 * Picks the path of the records file; the variable set to empty text counts as not set.
 */
#include "omniburn/core/recorder/RecordsFile.h"

#include <cstdlib>

#include "shared/common/TextConvert.h"

std::string KVRecordsFilePath(const std::wstring& workspaceFolder) {
    const char* chosen = std::getenv("OMNIBURN_RECORDS_FILE");
    if (chosen && *chosen) return chosen;
    return KVToNarrow(workspaceFolder) + "/records.sqlite";
}
