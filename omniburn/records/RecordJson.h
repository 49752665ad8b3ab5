#pragma once
// A record as a JSON object, its keys the file's column names; null for
// what was not part of the operation. And the whole record as one line of
// JSON, as the spool keeps it.

#include <nlohmann/json.hpp>

#include "omniburn/records/ProductionRecord.h"

// Objects keep their keys in the order they were set.
using KVJson = nlohmann::ordered_json;

// The columns of a listing (KVAppendJsonRecord), as a JSON value.
KVJson KVRecordJson(const ProductionRecord& record);

// One line of JSON text; invalid UTF-8 becomes U+FFFD.
std::string KVJsonText(const KVJson& value);

// The messages as the records keep them: a JSON array of texts, and back
// (a text that is no array is one message).
std::string KVRecordMessagesText(const std::vector<std::string>& messages);
std::vector<std::string> KVRecordMessagesOf(const std::string& text);

// Every field but the row id and the final order (which belong to a file),
// as one line without its line end; and back, false for a line that is no
// such record (cut short, say).
std::string KVRecordSpoolText(const ProductionRecord& record);
bool KVRecordOfSpoolText(const std::string& text, ProductionRecord& record);
