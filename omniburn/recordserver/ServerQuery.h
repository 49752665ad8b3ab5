#pragma once
// The records of every station as the server holds them, with the filters
// of the station's own file (RecordFilter): what `records --server` lists.

#include <functional>
#include <string>
#include <vector>

#include "omniburn/recordserver/PgSession.h"
#include "omniburn/records/ProductionRecord.h"
#include "omniburn/records/RecordsStore.h"

// Hands every record the filter passes to `row`, oldest first; a record's id
// is the server's row id. False with the session's error.
bool KVQueryServerRecords(PgSession& session, const RecordFilter& filter,
                          const std::function<void(const ProductionRecord&)>& row);

// The counts per product, lot and operation of the records the filter
// passes, as RecordsStore::Summary gives them for the station's file.
bool KVQueryServerSummary(PgSession& session, const RecordFilter& filter, std::vector<RecordSummary>& rows);
