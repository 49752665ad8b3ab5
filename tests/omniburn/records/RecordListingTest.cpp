// Records as CSV and as a terminal table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omniburn/records/RecordListing.h"
#include "tests/support/CaseName.h"

namespace {

// A failed operation with a value for each quoting rule: a comma in the product, quotes and a line
// break in the message. The plugin, board, chip and file fields stay unset to show how missing
// values are written.
ProductionRecord Record() {
    ProductionRecord r;
    r.id = 7;
    r.uid = "00112233445566778899aabbccddeeff";
    r.time = "2025-03-04T12:34:56.789Z";
    r.station = "st";
    r.osUser = "op";
    r.frontEnd = "window";
    r.product = "AC912x, OTP";
    r.operation = "Program";
    r.result = -74;
    r.resultName = "KV_MP_VERIFY_FAILED";
    r.status = "Program failed (KV_MP_VERIFY_FAILED)";
    r.messages = {"say \"hi\"\r\nline 2"};
    r.durationMs = 12;
    r.lot = "L-1";
    r.operatorName = "ana";
    r.simulated = 1;
    return r;
}

TEST(RecordListing, CsvQuotesWhatNeedsIt) {
    EXPECT_EQ(KVRecordsCsvHeader(),
              "id,uid,time,station,os_user,front_end,product,plugin_library,plugin_version,board_index,board,"
              "chip_id,file_path,file_sha256,operation,result,result_name,status,messages,duration_ms,state,lot,work_order,"
              "operator,board_serial,simulated,serial\r\n");
    // The seven fields between product and operation are unset and come out empty. The messages
    // become a JSON array first and are then quoted for CSV: a quote inside the message gets a
    // backslash from JSON, and CSV then doubles the quote. The line break is by then the JSON
    // escape, so the record stays on one line.
    EXPECT_EQ(KVRecordCsvLine(Record()),
              "7,00112233445566778899aabbccddeeff,2025-03-04T12:34:56.789Z,st,op,window,\"AC912x, OTP\",,,,,,,,"
              "Program,-74,KV_MP_VERIFY_FAILED,Program failed (KV_MP_VERIFY_FAILED),"
              "\"[\"\"say \\\"\"hi\\\"\"\\r\\nline 2\"\"]\",12,done,L-1,,ana,,1,\r\n");
}

TEST(RecordListing, TableAlignsColumnsAndShowsNoControlCharacters) {
    ProductionRecord second = Record();
    second.id = 12;
    second.product = "P\x1b[31mred";
    second.boardIndex = 3;
    second.chipId = "AC9121";
    second.durationMs = 1500;
    second.serial = 17;
    // Widths come from the header and all rows. The escape byte is shown as four characters and
    // measured that way, so the second product is 12 wide and the 11 characters of the first get
    // one blank more before the gap of two. The last column is not padded.
    const std::string table = KVRecordsTable({Record(), second});
    EXPECT_EQ(table,
              "ID  TIME (UTC)                STATION  PRODUCT       LOT  BOARD  CHIP ID  SERIAL  OPERATION  RESULT               MS    STATUS\n"
              "7   2025-03-04T12:34:56.789Z  st       AC912x, OTP   L-1  -                       Program    KV_MP_VERIFY_FAILED  12    Program failed (KV_MP_VERIFY_FAILED)\n"
              "12  2025-03-04T12:34:56.789Z  st       P\\x1b[31mred  L-1  3      AC9121   17      Program    KV_MP_VERIFY_FAILED  1500  Program failed (KV_MP_VERIFY_FAILED)\n");
    // Without rows the header stands alone, each column as wide as its title.
    EXPECT_EQ(KVRecordsTable({}),
              "ID  TIME (UTC)  STATION  PRODUCT  LOT  BOARD  CHIP ID  SERIAL  OPERATION  RESULT  MS  STATUS\n");
}

struct JsonCase {
    const char* what;
    // Applied to a fresh Record() before it is turned into a row; cases that need no change pass
    // an empty function.
    void (*change)(ProductionRecord&);
    const char* key;
    const char* json;  // the key's value as the object writes it
};

void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.what; }

class RecordJsonText : public ::testing::TestWithParam<JsonCase> {};

// The object a listing streams is valid JSON whatever the file holds, and
// says the same as the record.
TEST_P(RecordJsonText, IsValidAndTyped) {
    ProductionRecord r = Record();
    GetParam().change(r);
    RecordRowTexts texts;
    // Two cases alter the row instead of the record, because a ProductionRecord holds messages as
    // a list and the result as a number and cannot express such values. The number beside each
    // text is its length.
    RecordRow row = KVRecordRowOf(r, texts);
    // A value as a file not of our making might hold it.
    if (std::string(GetParam().what) == "messages that are no array") row.field[RC_MESSAGES] = {"oops", 4, false};
    if (std::string(GetParam().what) == "a number column holding text") row.field[RC_RESULT] = {"x1", 2, false};
    std::string text;
    KVAppendJsonRecord(text, row);
    // The false turns exceptions off: invalid text yields a discarded value, so the assertion can
    // print the text that failed.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text;
    // Comparing the dumped value checks the type too: -74 is a number, while "x1" keeps its
    // quotes.
    EXPECT_EQ(parsed.at(GetParam().key).dump(), GetParam().json) << text;
    // Each column has its key even when its value is null, so a reader need not test for missing
    // keys.
    EXPECT_EQ(parsed.size(), static_cast<size_t>(RC_COUNT));
}

// In the UTF-8 case \xff can begin no character, and \xc3 needs a continuation byte that the
// bracket is not, so each becomes one U+FFFD while the valid three-byte character passes
// unchanged. In the control case 0x01 is escaped but 0x7f is not, as JSON demands escapes only
// below 0x20.
INSTANTIATE_TEST_SUITE_P(Cases, RecordJsonText, ::testing::Values(
    JsonCase{"a number", [](ProductionRecord&) {}, "result", "-74"},
    JsonCase{"a board that was not part of it", [](ProductionRecord&) {}, "board_index", "null"},
    JsonCase{"a flag", [](ProductionRecord&) {}, "simulated", "true"},
    JsonCase{"a flag not known", [](ProductionRecord& r) { r.simulated = -1; }, "simulated", "null"},
    JsonCase{"the messages as an array", [](ProductionRecord&) {}, "messages", R"(["say \"hi\"\r\nline 2"])"},
    JsonCase{"messages that are no array", [](ProductionRecord&) {}, "messages", R"(["oops"])"},
    JsonCase{"a number column holding text", [](ProductionRecord&) {}, "result", R"("x1")"},
    JsonCase{"control characters", [](ProductionRecord& r) { r.status = std::string("a\x01\tb\x7f", 5); },
             "status", "\"a\\u0001\\tb\x7f\""},
    JsonCase{"bytes that are not UTF-8", [](ProductionRecord& r) { r.chipId = "A\xff\xc3(B\xe2\x82\xac"; }, "chip_id",
             "\"A\xef\xbf\xbd\xef\xbf\xbd(B\xe2\x82\xac\""},
    JsonCase{"the state", [](ProductionRecord& r) { r.state = RecordState::Interrupted; }, "state", R"("interrupted")"}),
    CaseName());

}  // namespace
