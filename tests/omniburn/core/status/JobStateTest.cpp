// How the running operation and its result read.
#include <gtest/gtest.h>

#include "omniburn/core/status/JobState.h"
#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"

namespace {

using std::chrono::milliseconds;

struct ElapsedCase {
    const char* what;
    long long ms;
    const char* text;
};

void PrintTo(const ElapsedCase& c, std::ostream* out) { *out << c.what; }

class ElapsedText : public ::testing::TestWithParam<ElapsedCase> {};

// The result is wide text, so it is narrowed before it is compared with the plain literals.
TEST_P(ElapsedText, CountsWholeSeconds) {
    EXPECT_EQ(KVToNarrow(KVElapsedText(milliseconds(GetParam().ms))), GetParam().text);
}

// Part seconds are cut off, not rounded: 999 ms still reads 0:00. 754 s is 12 x 60 + 34, hence
// 12:34; 3723 s is 3600 + 2 x 60 + 3, and from an hour on the minutes take two digits, 1:02:03. A
// negative time reads as zero.
INSTANTIATE_TEST_SUITE_P(Cases, ElapsedText, ::testing::Values(
    ElapsedCase{"nothing yet", 0, "0:00"},
    ElapsedCase{"a second not yet full", 999, "0:00"},
    ElapsedCase{"seconds", 12'400, "0:12"},
    ElapsedCase{"minutes", 754'000, "12:34"},
    ElapsedCase{"an hour and more", 3'723'000, "1:02:03"},
    ElapsedCase{"a clock that went back", -5'000, "0:00"}), CaseName());

// The braces in the cases fill JobState by position: phase, operation, result text, elapsed time.
struct LineCase {
    const char* what;
    JobState job;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

class JobLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(JobLine, SaysWhatRunsOrHowItEnded) { EXPECT_EQ(KVToNarrow(KVJobLine(GetParam().job)), GetParam().line); }

// A finished line joins its parts with two blanks, and an empty result leaves no blanks behind, as
// Read shows. The running line has an ellipsis and the time but no result. A cancelled job drops
// its time even though 4000 ms are given, and an idle one gives an empty line.
INSTANTIATE_TEST_SUITE_P(Cases, JobLine, ::testing::Values(
    LineCase{"idle", {}, ""},
    LineCase{"running", {JobPhase::Running, L"Program", L"", milliseconds(12'000)}, "Program\u2026 0:12"},
    LineCase{"passed", {JobPhase::Passed, L"Program", L"Program successfully", milliseconds(27'300)},
             "PASS  Program  0:27  Program successfully"},
    LineCase{"failed", {JobPhase::Failed, L"Verify", L"Verify failed (KV_MP_VERIFY_FAILED)", milliseconds(3'000)},
             "FAIL  Verify  0:03  Verify failed (KV_MP_VERIFY_FAILED)"},
    LineCase{"passed without a status line", {JobPhase::Passed, L"Read", L"", milliseconds(1'000)},
             "PASS  Read  0:01"},
    LineCase{"cancelled", {JobPhase::Cancelled, L"Dump", L"", milliseconds(4'000)}, "CANCELLED  Dump"}),
    CaseName());

}  // namespace
