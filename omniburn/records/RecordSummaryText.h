#pragma once
// A summary of records (passed, failed, interrupted, running and the yield
// per product, lot and operation) as a terminal table, CSV and JSON.

#include <string>
#include <vector>

#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordsStore.h"

// "97.5" : the yield with one decimal.
std::string KVYieldText(const RecordCounts& counts);
std::string KVSummaryTable(const std::vector<RecordSummary>& rows);
std::string KVSummaryCsv(const std::vector<RecordSummary>& rows);
// An array of objects: product, lot (null when none), operation, passed,
// failed, interrupted, running, yield_percent (null when none ended).
KVJson KVSummaryJson(const std::vector<RecordSummary>& rows);
