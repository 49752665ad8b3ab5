// The bar's percentage for a plug-in's fraction of the step that runs.
#include <gtest/gtest.h>

#include <cmath>

#include "omniburn/core/runner/JobProgress.h"
#include "tests/support/CaseName.h"

namespace {

struct PercentCase {
    const char* what;
    ProgressCounters counters;
    double fraction;
    int percent;
};

void PrintTo(const PercentCase& c, std::ostream* out) { *out << c.what; }

class JobProgressPercent : public ::testing::TestWithParam<PercentCase> {};

// Moved() turns true through Percent() alone; setting the counters does not count as movement.
TEST_P(JobProgressPercent, WeighsTheStepAndNeverFillsTheBar) {
    const PercentCase& c = GetParam();
    JobProgress progress;
    progress.Set(c.counters.total, c.counters.done, c.counters.weight);
    EXPECT_FALSE(progress.Moved());
    EXPECT_EQ(progress.Percent(c.fraction), c.percent);
    EXPECT_TRUE(progress.Moved());
}

// The percentage is (done + fraction * weight) / total, with the fraction held between 0 and 1.
// For the second block that is (100 + 0.5 * 300) / 400 = 62.5 %, shown as 62. A full step gives
// 99, as 100 is not for a plug-in's fraction to reach, and a total of 0 gives 0 without a
// division.
INSTANTIATE_TEST_SUITE_P(Cases, JobProgressPercent, ::testing::Values(
    PercentCase{"one step, half", {1, 0, 1}, 0.5, 50},
    PercentCase{"the first of blocks of 100 and 300, done", {400, 0, 100}, 1.0, 25},
    PercentCase{"the second, half", {400, 100, 300}, 0.5, 62},
    PercentCase{"a finished step stops at 99", {1, 0, 1}, 1.0, 99},
    PercentCase{"above 1 counts as 1", {1, 0, 1}, 2.0, 99},
    PercentCase{"below 0 counts as 0", {4, 1, 1}, -1.0, 25},
    PercentCase{"NaN counts as 0", {4, 2, 1}, std::nan(""), 50},
    PercentCase{"nothing to do yet", {0, 0, 0}, 0.5, 0}), CaseName());

TEST(JobProgress, TheWalkSetsItsCountersStepByStep) {
    JobProgress progress;
    progress.Set(0, 0, 0);
    progress.SetTotal(400);
    progress.SetWeight(100);
    progress.AddDone(100);
    // Each setter changes its own counter only: the new weight leaves the 100 already done and the
    // total of 400 standing.
    progress.SetWeight(300);
    const ProgressCounters counters = progress.Counters();
    EXPECT_EQ(counters.total, 400u);
    EXPECT_EQ(counters.done, 100u);
    EXPECT_EQ(counters.weight, 300u);
    // Moves the bar first, so that Forget has something to undo.
    progress.Percent(0);
    progress.Forget();
    EXPECT_FALSE(progress.Moved()) << "a new job starts with an unmoved bar";
}

}  // namespace
