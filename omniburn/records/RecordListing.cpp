/*
 * Writes rows of column texts as CSV, JSON or a padded terminal table, appending to a buffer the
 * caller owns. CSV and JSON take one row at a time and keep nothing between them. The table needs
 * two passes, Measure over the rows and then the header and lines, because the widths gathered
 * first decide the padding. The JSON writer copies numbers and message arrays unchanged once their
 * shape is checked, and otherwise quotes or rebuilds them. The functions that take whole records
 * turn each one into such a row first.
 */
#include "omniburn/records/RecordListing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "omniburn/records/RecordJson.h"
#include "shared/common/VisibleText.h"
#include "shared/common/VisibleText.h"

namespace {

const char kHex[] = "0123456789abcdef";

void Append(std::string& out, const RecordField& f) { out.append(f.text, f.size); }

// NULL adds nothing, and neither does an empty text, so the two look the same to a reader of the
// CSV.
void AppendCsvField(std::string& out, const RecordField& f) {
    if (f.null) return;
    const char* p = f.text;
    bool quote = false;
    for (size_t i = 0; i < f.size && !quote; ++i) quote = p[i] == ',' || p[i] == '"' || p[i] == '\r' || p[i] == '\n';
    if (!quote) {
        Append(out, f);
        return;
    }
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < f.size; ++i) {
        if (p[i] == '"') {
            // The run is copied up to and including the quote, then a second quote follows: a"b
            // becomes "a""b". The next run starts behind the quote in the source.
            out.append(p + run, i + 1 - run);
            out += '"';
            run = i + 1;
        }
    }
    out.append(p + run, f.size - run);
    out += '"';
}

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when it is none.
size_t Utf8Length(const unsigned char* p, size_t n) {
    // Read without a check, so n must be at least 1. ASCII gives 0 like a bad byte, which is why
    // callers deal with bytes below 0x80 first. C0 and C1 are left out because they could only
    // start overlong forms.
    const unsigned char c = p[0];
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || !cont(1) || !cont(2)) return 0;
        // E0 followed by less than A0 would be an overlong form, ED followed by more than 9F a
        // surrogate: ED A0 80 would be U+D800.
        if (c == 0xE0 && p[1] < 0xA0) return 0;
        if (c == 0xED && p[1] > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        // F0 needs at least 90 next to lie above U+FFFF, and F4 at most 8F to stay within
        // U+10FFFF.
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] > 0x8F) return 0;
        return 4;
    }
    return 0;
}

bool IsInteger(const RecordField& f) {
    size_t i = f.size && f.text[0] == '-' ? 1 : 0;
    // An empty text gives 0 == 0 and a lone minus 1 == 1, so both are refused. Twenty characters
    // are enough for the longest 64-bit value, -9223372036854775808.
    if (i == f.size || f.size > 20) return false;
    for (; i < f.size; ++i)
        if (f.text[i] < '0' || f.text[i] > '9') return false;
    return true;
}

// Whether the text is a JSON array of strings as the records write it
// (valid UTF-8, no raw control character), so that it can be copied as it is.
bool IsTextArray(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    auto space = [&] {
        while (i < size && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
    };
    // Reads one string literal at i and leaves i behind its closing quote. After false i may stand
    // anywhere, which does no harm since the whole check ends there.
    auto string = [&]() -> bool {
        if (i >= size || p[i] != '"') return false;
        for (++i; i < size;) {
            const unsigned char c = p[i];
            if (c == '"') {
                ++i;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (i + 1 >= size) return false;
                const char e = static_cast<char>(p[i + 1]);
                if (e == 'u') {
                    if (i + 5 >= size) return false;
                    for (size_t k = 2; k < 6; ++k)
                        if (!std::isxdigit(p[i + k])) return false;
                    i += 6;
                } else if (std::strchr("\"\\/bfnrt", e) && e) {
                    // strchr also finds the NUL that ends its list, hence the extra test of e in
                    // the condition.
                    i += 2;
                } else {
                    return false;
                }
                continue;
            }
            if (c < 0x80) {
                ++i;
                continue;
            }
            const size_t n = Utf8Length(p + i, size - i);
            if (!n) return false;
            i += n;
        }
        return false;
    };
    space();
    if (i >= size || p[i] != '[') return false;
    ++i;
    space();
    if (i < size && p[i] == ']') {
        ++i;
        space();
        return i == size;
    }
    // After a comma another string is demanded, so ["a",] fails, as does anything but white space
    // behind the closing bracket.
    for (;;) {
        if (!string()) return false;
        space();
        if (i < size && p[i] == ',') {
            ++i;
            space();
            continue;
        }
        if (i < size && p[i] == ']') {
            ++i;
            space();
            return i == size;
        }
        return false;
    }
}

// The text a terminal is shown for a field (KVVisibleText), without a copy
// for the plain printable ASCII most fields are; `scratch` holds it otherwise.
std::string_view Shown(const RecordField& f, std::string& scratch) {
    // One control character, DEL or byte from 0x80 up sends the whole field through KVVisibleText.
    // The view returned points into the field or into scratch, so it holds only until scratch is
    // used again.
    for (size_t i = 0; i < f.size; ++i) {
        const unsigned char c = static_cast<unsigned char>(f.text[i]);
        if (c < 0x20 || c >= 0x7F) {
            scratch = KVVisibleText(std::string_view(f.text, f.size));
            return scratch;
        }
    }
    return std::string_view(f.text, f.size);
}

// Characters of UTF-8 text, as a terminal's columns count them.
size_t Width(std::string_view text) {
    // Continuation bytes (10xxxxxx) are skipped: the two bytes C3 A9 count as 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

struct TableColumn {
    RecordColumn column;
    const char* title;
};

// The order here is the order on screen, and m_widths follows it index by index. Measure and
// AppendLine leave the last entry unpadded, whichever it is, so a column added behind STATUS would
// take over that role.
const TableColumn kTable[] = {
    {RC_ID, "ID"},           {RC_TIME, "TIME (UTC)"},  {RC_STATION, "STATION"},  {RC_PRODUCT, "PRODUCT"},
    {RC_LOT, "LOT"},         {RC_BOARD_INDEX, "BOARD"}, {RC_CHIP_ID, "CHIP ID"},  {RC_SERIAL, "SERIAL"},
    {RC_OPERATION, "OPERATION"},
    {RC_RESULT_NAME, "RESULT"}, {RC_DURATION_MS, "MS"}, {RC_STATUS, "STATUS"},
};
constexpr size_t kTableColumns = sizeof kTable / sizeof kTable[0];

// What a table cell shows: "-" for a board that was not part of it.
RecordField Cell(const RecordRow& row, RecordColumn column) {
    const RecordField& f = row[column];
    if (column == RC_BOARD_INDEX && f.null) return {"-", 1, false};
    return f;
}

}  // namespace

void KVAppendCsvHeader(std::string& out) {
    for (int c = 0; c < RC_COUNT; ++c) {
        if (c) out += ',';
        out += KVRecordColumnName(static_cast<RecordColumn>(c));
    }
    out += "\r\n";
}

void KVAppendCsvLine(std::string& out, const RecordRow& row) {
    // The first field, the id, is never empty, so a line never starts with the separator.
    for (int c = 0; c < RC_COUNT; ++c) {
        if (c) out += ',';
        AppendCsvField(out, row.field[c]);
    }
    out += "\r\n";
}

// Bytes that need no escape are gathered in a run and copied together; only a byte that needs one
// ends the run.
void KVAppendJsonString(std::string& out, const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid sequence stays in the run and is copied as it is. An invalid one is replaced
            // byte by byte, so a text cut off after E2 82 ends in two U+FFFD.
            const size_t n = Utf8Length(p + i, size - i);
            if (n) {
                i += n;
                continue;
            }
        }
        out.append(text + run, i - run);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += "\xEF\xBF\xBD";  // a byte that starts no UTF-8 character
            }
        }
        run = ++i;
    }
    out.append(text + run, size - run);
    out += '"';
}

void KVAppendJsonRecord(std::string& out, const RecordRow& row) {
    out += '{';
    for (int c = 0; c < RC_COUNT; ++c) {
        const RecordColumn column = static_cast<RecordColumn>(c);
        const RecordField& f = row.field[c];
        if (c) out += ',';
        out += '"';
        out += KVRecordColumnName(column);
        out += "\":";
        if (f.null) {
            // With an empty array for NULL, a reader can loop over the messages without testing
            // for null first.
            out += column == RC_MESSAGES ? "[]" : "null";
            continue;
        }
        switch (KVRecordColumnKind(column)) {
        case RecordColumnKind::Integer:
            // A text that is no plain integer is written as a JSON string, so that the object
            // still parses.
            if (IsInteger(f))
                Append(out, f);
            else
                KVAppendJsonString(out, f.text, f.size);
            break;
        case RecordColumnKind::Flag:
            // Only a single 0 is false; any other integer, 2 or -1 for instance, is true.
            if (IsInteger(f))
                out += f.size == 1 && f.text[0] == '0' ? "false" : "true";
            else
                KVAppendJsonString(out, f.text, f.size);
            break;
        case RecordColumnKind::Messages:
            if (IsTextArray(f.text, f.size)) {
                Append(out, f);
            } else {
                // A text the records did not write: as the records read it back.
                out += KVJsonText(KVJson(KVRecordMessagesOf(std::string(f.text, f.size))));
            }
            break;
        case RecordColumnKind::Text:
            KVAppendJsonString(out, f.text, f.size);
            break;
        }
    }
    out += '}';
}

const std::vector<RecordColumn>& RecordTable::Columns() {
    // Built on the first call from kTable, so the columns a query reads and those the table shows
    // cannot drift apart.
    static const std::vector<RecordColumn> columns = [] {
        std::vector<RecordColumn> list;
        for (const TableColumn& t : kTable) list.push_back(t.column);
        return list;
    }();
    return columns;
}

RecordTable::RecordTable() {
    // Starting from the titles keeps a column at least as wide as its heading, even when no row is
    // measured.
    for (const TableColumn& t : kTable) m_widths.push_back(std::strlen(t.title));
}

void RecordTable::Measure(const RecordRow& row) {
    // The status is last and never padded.
    std::string scratch;
    for (size_t i = 0; i + 1 < kTableColumns; ++i)
        m_widths[i] = std::max(m_widths[i], Width(Shown(Cell(row, kTable[i].column), scratch)));
}

void RecordTable::AppendHeader(std::string& out) const {
    RecordRow titles;
    // The titles travel as a row, so the header gets the same padding as the lines. Columns the
    // table does not show stay NULL and are not read.
    for (const TableColumn& t : kTable) titles.field[t.column] = {t.title, std::strlen(t.title), false};
    AppendLine(out, titles);
}

void RecordTable::AppendLine(std::string& out, const RecordRow& row) const {
    // Marks where this line starts, so that trimming trailing blanks stops there and leaves alone
    // what the buffer held before.
    const size_t begin = out.size();
    std::string scratch;
    for (size_t i = 0; i < kTableColumns; ++i) {
        const std::string_view shown = Shown(Cell(row, kTable[i].column), scratch);
        out += shown;
        // A row stored after the widths were taken may be wider: it is not cut.
        const size_t width = Width(shown);
        // A text of 5 in a column of 8 gets 3 + 2 blanks. A wider text still gets the 2, and the
        // comparison keeps the unsigned difference from wrapping.
        if (i + 1 < kTableColumns) out.append((m_widths[i] > width ? m_widths[i] - width : 0) + 2, ' ');
    }
    while (out.size() > begin && out.back() == ' ') out.pop_back();
    out += '\n';
}

std::string KVRecordsCsvHeader() {
    std::string out;
    KVAppendCsvHeader(out);
    return out;
}

std::string KVRecordCsvLine(const ProductionRecord& record) {
    RecordRowTexts texts;
    std::string out;
    KVAppendCsvLine(out, KVRecordRowOf(record, texts));
    return out;
}

std::string KVRecordsTable(const std::vector<ProductionRecord>& records) {
    RecordTable table;
    // Sized once and kept until the last line is written: the rows point into these strings, and a
    // vector that grew could move them, along with the characters a short string holds in itself.
    std::vector<RecordRowTexts> texts(records.size());
    std::vector<RecordRow> rows;
    for (size_t i = 0; i < records.size(); ++i) {
        rows.push_back(KVRecordRowOf(records[i], texts[i]));
        table.Measure(rows.back());
    }
    std::string out;
    table.AppendHeader(out);
    for (const RecordRow& row : rows) table.AppendLine(out, row);
    return out;
}
