#pragma once
// A record as a JSON object, its keys the file's column names; null for
// what was not part of the operation.

#include <nlohmann/json.hpp>

#include "omniburn/records/ProductionRecord.h"

// Objects keep their keys in the order they were set.
using KVJson = nlohmann::ordered_json;

KVJson KVRecordJson(const ProductionRecord& record);

// One line of JSON text; invalid UTF-8 becomes U+FFFD.
std::string KVJsonText(const KVJson& value);
