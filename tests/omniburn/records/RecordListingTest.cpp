// Records as CSV and as a terminal table.
#include <gtest/gtest.h>

#include "omniburn/records/RecordListing.h"

namespace {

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
    return r;
}

TEST(RecordListing, CsvQuotesWhatNeedsIt) {
    EXPECT_EQ(KVRecordsCsvHeader(),
              "id,uid,time,station,os_user,front_end,product,plugin_library,plugin_version,board_index,board,"
              "chip_id,file_path,file_sha256,operation,result,result_name,status,messages,duration_ms\r\n");
    EXPECT_EQ(KVRecordCsvLine(Record()),
              "7,00112233445566778899aabbccddeeff,2025-03-04T12:34:56.789Z,st,op,window,\"AC912x, OTP\",,,,,,,,"
              "Program,-74,KV_MP_VERIFY_FAILED,Program failed (KV_MP_VERIFY_FAILED),"
              "\"[\"\"say \\\"\"hi\\\"\"\\r\\nline 2\"\"]\",12\r\n");
}

TEST(RecordListing, TableAlignsColumnsAndShowsNoControlCharacters) {
    ProductionRecord second = Record();
    second.id = 12;
    second.product = "P\x1b[31mred";
    second.boardIndex = 3;
    second.chipId = "AC9121";
    second.durationMs = 1500;
    const std::string table = KVRecordsTable({Record(), second});
    EXPECT_EQ(table,
              "ID  TIME (UTC)                STATION  PRODUCT       BOARD  CHIP ID  OPERATION  RESULT               MS    STATUS\n"
              "7   2025-03-04T12:34:56.789Z  st       AC912x, OTP   -               Program    KV_MP_VERIFY_FAILED  12    Program failed (KV_MP_VERIFY_FAILED)\n"
              "12  2025-03-04T12:34:56.789Z  st       P\\x1b[31mred  3      AC9121   Program    KV_MP_VERIFY_FAILED  1500  Program failed (KV_MP_VERIFY_FAILED)\n");
    EXPECT_EQ(KVRecordsTable({}),
              "ID  TIME (UTC)  STATION  PRODUCT  BOARD  CHIP ID  OPERATION  RESULT  MS  STATUS\n");
}

}  // namespace
