#pragma once
// The counts a station shows of its chips, read from its records file so
// that they survive a restart: the Program operations since a time (the
// station's last reset) and those of a lot, passed and failed (an
// interrupted one counts as failed), with their yield.

#include <cstdint>
#include <string>

#include "omniburn/records/RecordsStore.h"

struct StationCounts {
    RecordCounts since;
    RecordCounts lot;       // none when no lot is given
    std::string error;      // why the file could not be read; empty when it could (or does not exist yet)
};

// `sinceUtcMs`: the first moment counted; `lot`: empty for no lot count.
StationCounts KVReadStationCounts(const std::string& recordsFile, int64_t sinceUtcMs, const std::string& lot);

// "12 passed, 1 failed, yield 92.3 %"; "none yet" when nothing has ended.
std::string KVCountsText(const RecordCounts& counts);
