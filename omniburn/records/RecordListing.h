#pragma once
// Records as text: CSV for scripts and spreadsheets (every column, as the
// file holds it), JSON objects, and an aligned table for a terminal. Each
// writer appends one row's text to a buffer, so that a listing is written
// as it is read, whatever its length.

#include <cstddef>
#include <string>
#include <vector>

#include "omniburn/records/ProductionRecord.h"
#include "omniburn/records/RecordRow.h"

// The CSV header line, and one line per record (RFC 4180: CRLF line ends,
// fields with a comma, quote or line break quoted, quotes doubled, NULL
// empty). Messages are the file's JSON array text.
void KVAppendCsvHeader(std::string& out);
void KVAppendCsvLine(std::string& out, const RecordRow& row);

// One JSON object, every column by name: numbers as numbers, `simulated`
// as true or false, messages as an array of texts, null for NULL. Texts
// that are not UTF-8 get U+FFFD for each bad byte.
void KVAppendJsonRecord(std::string& out, const RecordRow& row);
// A JSON string literal of the text.
void KVAppendJsonString(std::string& out, const char* text, size_t size);

// The terminal table: ID, TIME (UTC), STATION, PRODUCT, LOT, BOARD, CHIP ID,
// OPERATION, RESULT, MS and STATUS, each padded to its widest entry (the
// status, last, is not), each field through KVVisibleText, so that no text
// steers the terminal. The widths come first, from every row (Measure), so
// that the rows can then be written one by one.
class RecordTable {
public:
    // The columns a table shows; a query needs to read no others.
    static const std::vector<RecordColumn>& Columns();
    RecordTable();
    void Measure(const RecordRow& row);
    void AppendHeader(std::string& out) const;
    void AppendLine(std::string& out, const RecordRow& row) const;

private:
    std::vector<size_t> m_widths;
};

// Whole listings of records in memory, for small sets.
std::string KVRecordsCsvHeader();
std::string KVRecordCsvLine(const ProductionRecord& record);
std::string KVRecordsTable(const std::vector<ProductionRecord>& records);
