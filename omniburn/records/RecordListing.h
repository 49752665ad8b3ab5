#pragma once
// Records as text: CSV for scripts and spreadsheets (every column, as the
// file holds it) and an aligned table for a terminal.

#include <cstdio>
#include <string>
#include <vector>

#include "omniburn/records/ProductionRecord.h"

// The CSV header line, then one line per record (RFC 4180: CRLF line ends,
// fields with a comma, quote or line break quoted, quotes doubled, NULL
// empty). Messages are the file's JSON array text.
std::string KVRecordsCsvHeader();
std::string KVRecordCsvLine(const ProductionRecord& record);

// A table with a header, columns padded to their widest entry, the status
// last; each field through KVVisibleText, so that no text steers the terminal.
std::string KVRecordsTable(const std::vector<ProductionRecord>& records);
