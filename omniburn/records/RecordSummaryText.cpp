/*
 * Formats the same summary rows as an aligned table, as CSV and as JSON. All three give the yield
 * to one decimal and leave it out for a row where nothing has ended. The table collects its lines
 * first, because a column's width is known only after the last of them, while the other two go row
 * by row. Only the table sends its texts through KVVisibleText.
 */
#include "omniburn/records/RecordSummaryText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "shared/common/VisibleText.h"

namespace {

// Quotes only where needed and doubles the quotes inside: 5" reel becomes "5"" reel".
std::string Csv(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

size_t Width(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

std::string KVYieldText(const RecordCounts& counts) {
    char text[32];
    // Rounded to the nearest tenth: 97.46 gives 97.5, and 99.96 gives 100.0, so that text alone
    // does not prove that nothing failed.
    std::snprintf(text, sizeof text, "%.1f", counts.YieldPercent());
    return text;
}

std::string KVSummaryTable(const std::vector<RecordSummary>& rows) {
    constexpr size_t kColumns = 8;
    using Line = std::array<std::string, kColumns>;
    // The titles are a line like the others, so they count for the widths too.
    std::vector<Line> lines = {{"PRODUCT", "LOT", "OPERATION", "PASSED", "FAILED", "INTERRUPTED", "RUNNING", "YIELD"}};
    for (const RecordSummary& r : rows) {
        const RecordCounts& c = r.counts;
        lines.push_back({r.product.empty() ? "-" : KVVisibleText(r.product), r.lot.empty() ? "-" : KVVisibleText(r.lot),
                         KVVisibleText(r.operation), std::to_string(c.passed), std::to_string(c.failed),
                         std::to_string(c.interrupted), std::to_string(c.running),
                         c.Ended() ? KVYieldText(c) + "%" : "-"});
    }
    // Each line is measured before the first is written, so no cell is wider than its column and
    // the pad length below cannot wrap.
    std::array<size_t, kColumns> widths{};
    for (const Line& line : lines)
        for (size_t i = 0; i < kColumns; ++i) widths[i] = std::max(widths[i], Width(line[i]));
    std::string text;
    for (const Line& line : lines) {
        std::string row;
        for (size_t i = 0; i < kColumns; ++i) {
            // Texts to the left, counts to the right.
            const std::string pad(widths[i] - Width(line[i]), ' ');
            // A count of 7 under PASSED, 6 wide, gets five blanks before it.
            row += i < 3 ? line[i] + pad : pad + line[i];
            if (i + 1 < kColumns) row += "  ";
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\n";
    }
    return text;
}

std::string KVSummaryCsv(const std::vector<RecordSummary>& rows) {
    std::string text = "product,lot,operation,passed,failed,interrupted,running,yield_percent\r\n";
    for (const RecordSummary& r : rows) {
        const RecordCounts& c = r.counts;
        // An empty product or lot stays an empty field here, where the table shows a dash.
        text += Csv(r.product) + "," + Csv(r.lot) + "," + Csv(r.operation) + "," + std::to_string(c.passed) + "," +
                std::to_string(c.failed) + "," + std::to_string(c.interrupted) + "," + std::to_string(c.running) +
                "," + (c.Ended() ? KVYieldText(c) : "") + "\r\n";
    }
    return text;
}

KVJson KVSummaryJson(const std::vector<RecordSummary>& rows) {
    KVJson list = KVJson::array();
    for (const RecordSummary& r : rows) {
        const RecordCounts& c = r.counts;
        // A default KVJson is null. The yield goes out as a number: round(97.46 * 10) / 10 is
        // 97.5.
        list.push_back({{"product", r.product.empty() ? KVJson() : KVJson(r.product)},
                        {"lot", r.lot.empty() ? KVJson() : KVJson(r.lot)},
                        {"operation", r.operation},
                        {"passed", c.passed},
                        {"failed", c.failed},
                        {"interrupted", c.interrupted},
                        {"running", c.running},
                        {"yield_percent", c.Ended() ? KVJson(std::round(c.YieldPercent() * 10) / 10) : KVJson()}});
    }
    return list;
}
