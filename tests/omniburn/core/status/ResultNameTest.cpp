/*
 * Checks that a result code maps to its symbolic name in each range, and that codes between and
 * beyond the known ones still get a name. Codes of the bridge board are compared with what
 * Result2String gives, so the two cannot drift apart; the others are compared with names written
 * out here.
 */
#include "omniburn/core/status/ResultName.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/Hublane.h"
#include "shared/KVResult.h"

namespace {

TEST(ResultName, NamesEveryRange) {
    struct Case { int code; const char* name; };
    // Gaps take the unknown name of their range: -60 still lies in the KV_PF range, while -63 and
    // all the lower codes without a name of their own fall to KV_MP_UNKNOWN_ERROR.
    const Case cases[] = {
        {0, "KV_MP_SUCCESS"},
        {-30, "KV_PF_UNKNOWN_ERROR"},
        {-50, "KV_PF_INVALID_HANDLE"},
        {-57, "KV_PF_INVALID_FILE"},
        {-60, "KV_PF_UNKNOWN_ERROR"},
        {-62, "KV_PF_ID_MISMATCH"},
        {-63, "KV_MP_UNKNOWN_ERROR"},
        {-69, "KV_MP_UNKNOWN_ERROR"},
        {-70, "KV_MP_FILE_FORMAT_NOT_SUPPORT"},
        {-71, "KV_MP_DETECT_ID_FAILED"},
        {-72, "KV_MP_PROGRAM_FAILED"},
        {-73, "KV_MP_RAD_FAILED"},
        {-74, "KV_MP_VERIFY_FAILED"},
        {-75, "KV_MP_BLANK_CHECK_FAILED"},
        {-76, "KV_MP_ERASE_FAILED"},
        {-77, "KV_MP_ID_MISMATCH"},
        {-78, "KV_MP_UNKNOWN_ERROR"},
        {-100000, "KV_MP_UNKNOWN_ERROR"},
    };
    for (const Case& c : cases) EXPECT_STREQ(KVResultName(c.code), c.name) << c.code;
}

TEST(ResultName, BridgeBoardCodesAreHublanesNames) {
    // -29 is the last code before the KV_PF range begins at -30. Positive codes go to the bridge
    // board's names as well.
    for (int code : {-1, -9, -29, 1, 12345}) EXPECT_STREQ(KVResultName(code), Result2String(code)) << code;
    EXPECT_STREQ(KVResultName(KV_BB_NOT_IMPLEMENTED), "KV_BB_NOT_IMPLEMENTED");
    EXPECT_STREQ(KVResultName(KV_BB_ADDRESS_NACK), "KV_BB_ADDRESS_NACK");
}

}  // namespace
