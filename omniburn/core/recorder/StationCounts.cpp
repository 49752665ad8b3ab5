/*
 * Opens a records file for one call, counts its Program operations through a single filter used
 * twice, and words such counts for display.
 */
#include "omniburn/core/recorder/StationCounts.h"

#include <cstdio>

#include "omniburn/records/RecordTime.h"

StationCounts KVReadStationCounts(const std::string& recordsFile, int64_t sinceUtcMs, const std::string& lot) {
    StationCounts counts;
    RecordsStore store;
    // Counting creates no file: a station that has programmed nothing has no records yet.
    if (!store.Open(recordsFile, false)) {
        if (store.Failure() != RecordsFailure::Missing) counts.error = store.Error();
        return counts;
    }
    RecordFilter filter;
    filter.operation = "Program";
    filter.since = KVUtcTimeText(sinceUtcMs);
    if (!store.Counts(filter, counts.since)) {
        counts.error = store.Error();
        return counts;
    }
    if (lot.empty()) return counts;
    // The lot is counted over its whole life, so the time bound goes; the operation stays
    // "Program".
    filter.since.clear();
    filter.lot = lot;
    if (!store.Counts(filter, counts.lot)) counts.error = store.Error();
    return counts;
}

std::string KVCountsText(const RecordCounts& counts) {
    if (counts.Ended() == 0) return "none yet";
    char text[96];
    // Interrupted operations are added to the failed ones: 12 passed, 1 failed and 1 interrupted
    // read "12 passed, 2 failed".
    std::snprintf(text, sizeof text, "%lld passed, %lld failed, yield %.1f %%", static_cast<long long>(counts.passed),
                  static_cast<long long>(counts.failed + counts.interrupted), counts.YieldPercent());
    return text;
}
