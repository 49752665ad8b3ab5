#pragma once
// Where a workspace keeps its production records: "records.sqlite" beside
// its "ProductList", unless the environment variable OMNIBURN_RECORDS_FILE
// names another file.

#include <string>

std::string KVRecordsFilePath(const std::wstring& workspaceFolder);
