// Record times: the fixed-width UTC text, and the times users give.
#include <gtest/gtest.h>

#include "omniburn/records/RecordTime.h"
#include "tests/support/CaseName.h"

namespace {

// 2025-03-04T12:34:56.789Z
constexpr int64_t kNow = 1741091696789;

TEST(RecordTime, TextIsUtcWithMilliseconds) {
    EXPECT_EQ(KVUtcTimeText(kNow), "2025-03-04T12:34:56.789Z");
    EXPECT_EQ(KVUtcTimeText(0), "1970-01-01T00:00:00.000Z");
    // A leap day in a century year, with 5 milliseconds padded to three digits.
    EXPECT_EQ(KVUtcTimeText(951782400005), "2000-02-29T00:00:00.005Z");
    // Text order is time order: the index on the time column relies on it.
    EXPECT_LT(KVUtcTimeText(kNow), KVUtcTimeText(kNow + 1));
    // As plain numbers in text "9999" would sort after "10000"; with fixed width 09.999 comes
    // before 10.000.
    EXPECT_LT(KVUtcTimeText(9999), KVUtcTimeText(10000));
    const int64_t now = KVUtcNowMs();
    // Only a lower bound can be checked, so the machine's clock must be set later than kNow.
    EXPECT_GT(now, kNow);
}

struct ParseCase {
    const char* what;
    const char* text;
    bool valid;
    // Compared only when the text is valid; rejected cases leave it empty.
    const char* utc;  // the time it stands for
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.what; }

class RecordTimeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecordTimeParse, ReadsWhatUsersWrite) {
    int64_t ms = -1;
    const ParseCase& c = GetParam();
    // Passing kNow instead of the real clock fixes the relative times: 30m before 12:34:56.789 is
    // 12:04:56.789.
    ASSERT_EQ(KVParseRecordTime(c.text, kNow, ms), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(KVUtcTimeText(ms), c.utc);
    }
}

// Offsets are subtracted to reach UTC: 22:30-03:30 is 26:00, so 02:00 on the next day. Seven days
// before 4 March 2025 is 25 February, as that February has 28 days. Dates that do not exist are
// refused rather than rolled over: 2025-02-29 does not become 1 March.
INSTANTIATE_TEST_SUITE_P(Cases, RecordTimeParse, ::testing::Values(
    ParseCase{"a date is its midnight", "2025-03-04", true, "2025-03-04T00:00:00.000Z"},
    ParseCase{"minutes", "2025-03-04T12:30", true, "2025-03-04T12:30:00.000Z"},
    ParseCase{"a blank instead of T", "2025-03-04 12:30:45", true, "2025-03-04T12:30:45.000Z"},
    ParseCase{"milliseconds", "2025-03-04T12:30:45.123", true, "2025-03-04T12:30:45.123Z"},
    ParseCase{"a record's own text", "2025-03-04T12:30:45.123Z", true, "2025-03-04T12:30:45.123Z"},
    ParseCase{"an offset east", "2025-03-04T12:30+02:00", true, "2025-03-04T10:30:00.000Z"},
    ParseCase{"an offset west over midnight", "2025-03-04T22:30-03:30", true, "2025-03-05T02:00:00.000Z"},
    ParseCase{"a leap day", "2024-02-29", true, "2024-02-29T00:00:00.000Z"},
    ParseCase{"minutes ago", "30m", true, "2025-03-04T12:04:56.789Z"},
    ParseCase{"hours ago", "12h", true, "2025-03-04T00:34:56.789Z"},
    ParseCase{"days ago", "7d", true, "2025-02-25T12:34:56.789Z"},
    ParseCase{"no leap day", "2025-02-29", false, ""},
    ParseCase{"month 13", "2025-13-01", false, ""},
    ParseCase{"hour 24", "2025-03-04T24:00", false, ""},
    ParseCase{"a lone hour", "2025-03-04T12", false, ""},
    ParseCase{"two-digit milliseconds", "2025-03-04T12:30:45.12", false, ""},
    ParseCase{"something after Z", "2025-03-04T12:30Z1", false, ""},
    ParseCase{"an unknown unit", "3w", false, ""},
    ParseCase{"a unit alone", "h", false, ""},
    ParseCase{"a word", "yesterday", false, ""},
    ParseCase{"empty", "", false, ""},
    ParseCase{"before 1970", "1969-12-31", false, ""}), CaseName());

}  // namespace
