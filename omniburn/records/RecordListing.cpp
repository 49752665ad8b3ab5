#include "omniburn/records/RecordListing.h"

#include <algorithm>
#include <array>

#include "omniburn/records/RecordJson.h"
#include "shared/common/VisibleText.h"

namespace {

const char* const kCsvColumns[] = {
    "id", "uid", "time", "station", "os_user", "front_end", "product", "plugin_library", "plugin_version",
    "board_index", "board", "chip_id", "file_path", "file_sha256", "operation", "result", "result_name", "status",
    "messages", "duration_ms"};

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Columns count characters, not bytes, of UTF-8 text.
size_t Width(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

std::string KVRecordsCsvHeader() {
    std::string line;
    for (const char* column : kCsvColumns) line += (line.empty() ? "" : ",") + std::string(column);
    return line + "\r\n";
}

std::string KVRecordCsvLine(const ProductionRecord& r) {
    const std::string fields[] = {
        std::to_string(r.id), r.uid, r.time, r.station, r.osUser, r.frontEnd, r.product, r.pluginLibrary,
        r.pluginVersion, r.boardIndex >= 0 ? std::to_string(r.boardIndex) : "", r.board, r.chipId, r.filePath,
        r.fileSha256, r.operation, std::to_string(r.result), r.resultName, r.status,
        KVRecordMessagesText(r.messages), std::to_string(r.durationMs)};
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : ",") + CsvField(field);
    // The first field is never empty, so a line never starts with the separator.
    return line + "\r\n";
}

std::string KVRecordsTable(const std::vector<ProductionRecord>& records) {
    constexpr size_t kColumns = 10;
    using Row = std::array<std::string, kColumns>;
    std::vector<Row> rows;
    rows.push_back({"ID", "TIME (UTC)", "STATION", "PRODUCT", "BOARD", "CHIP ID", "OPERATION", "RESULT", "MS",
                    "STATUS"});
    for (const ProductionRecord& r : records)
        rows.push_back({std::to_string(r.id), r.time, KVVisibleText(r.station), KVVisibleText(r.product),
                        r.boardIndex >= 0 ? std::to_string(r.boardIndex) : "-", KVVisibleText(r.chipId),
                        KVVisibleText(r.operation), KVVisibleText(r.resultName), std::to_string(r.durationMs),
                        KVVisibleText(r.status)});
    std::array<size_t, kColumns> widths{};
    for (const Row& row : rows)
        for (size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], Width(row[c]));
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (size_t c = 0; c < kColumns; ++c) {
            line += row[c];
            if (c + 1 < kColumns) line += std::string(widths[c] - Width(row[c]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}
