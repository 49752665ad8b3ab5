// The order in which an ending reaches the view, and the job's clock.
#include <gtest/gtest.h>

#include <thread>

#include "omniburn/core/status/StatusModel.h"
#include "tests/omniburn/core/RecordingView.h"
#include "tests/support/CaseName.h"

namespace {

TEST(StatusModel, ReportsTheLineThenTheBoxThenWhatFollows) {
    RecordingView view;
    StatusModel status(view);
    OperatorStatus failed{L"Read failed (KV_MP_RAD_FAILED)", KV_STATUS_RED, L"Read"};
    failed.explanation = L"no answer";
    failed.icon = MessageIcon::Error;
    bool followed = false;
    // Runs inside Report, which is why it may capture the locals by reference and why followed can
    // be checked right after the call.
    failed.then = [&] {
        followed = true;
        EXPECT_EQ(view.Events().size(), 2u) << "after the line and the box";
    };
    status.Report(failed);
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"status Read failed (KV_MP_RAD_FAILED)", "message no answer"}));
    ASSERT_EQ(view.Messages().size(), 1u);
    EXPECT_EQ(view.Messages()[0].operation, "Read") << "a failure's box names its operation";
    EXPECT_EQ(view.Messages()[0].failure, "Read failed (KV_MP_RAD_FAILED)");
    EXPECT_TRUE(followed);

    // Empties the record, so that the counts below concern the second report only.
    view.Clear();
    OperatorStatus info{L"Erase successfully", KV_STATUS_BLACK, L"Erase"};
    info.explanation = L"erased";
    info.icon = MessageIcon::Information;
    status.Report(info);
    ASSERT_EQ(view.Messages().size(), 1u);
    EXPECT_EQ(view.Messages()[0].icon, MessageIcon::Information);
    // The status does carry the operation Erase; it is left out of the message because only a
    // failure's box is named after it.
    EXPECT_EQ(view.Messages()[0].operation, "") << "a plain message box";
}

// bar lists the progress values the view must receive during the whole job; an empty list means
// the bar is not touched.
struct EndCase {
    const char* what;
    JobPhase phase;
    bool workerJob;
    bool barMoved;
    std::vector<int> bar;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class StatusModelEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(StatusModelEnd, EndsTheJobBeforeItsLineAndSettlesTheBar) {
    const EndCase& c = GetParam();
    RecordingView view;
    StatusModel status(view);
    std::vector<JobPhase> phaseAtLine;
    // Asks the model for its phase at the moment the line arrives. If EndJob sent the line before
    // it changed the phase, this would record Running.
    view.onStatus = [&](const std::string&) { phaseAtLine.push_back(status.Job().phase); };
    status.BeginJob(L"Program");
    const OperatorStatus line{L"the line", KV_STATUS_BLACK, L"Program"};
    // The elapsed time is handed in, not taken from the model's clock, so the job must end up with
    // exactly 1234 ms.
    status.EndJob(c.phase, &line, 1234, c.workerJob, c.barMoved);
    EXPECT_EQ(phaseAtLine, std::vector<JobPhase>{c.phase}) << "the line never finds the job running";
    EXPECT_EQ(view.Progress(), c.bar);
    const JobState job = status.Job();
    EXPECT_EQ(job.phase, c.phase);
    EXPECT_EQ(KVToNarrow(job.result), "the line");
    EXPECT_EQ(job.elapsed.count(), 1234);
    // One notice from BeginJob and one from EndJob. The second must equal the job the model keeps,
    // so view and model agree once the job is over.
    ASSERT_EQ(view.Jobs().size(), 2u);
    EXPECT_EQ(view.Jobs()[1], job);
}

// Only a worker's job settles the bar: to 100 when passed, back to 0 when it failed and nothing
// had moved the bar. A failed job whose bar did move leaves it where it stopped.
INSTANTIATE_TEST_SUITE_P(Cases, StatusModelEnd, ::testing::Values(
    EndCase{"a passed job fills the bar", JobPhase::Passed, true, true, {100}},
    EndCase{"a failed job leaves a moved bar", JobPhase::Failed, true, true, {}},
    EndCase{"a bar nothing moved goes back to empty", JobPhase::Failed, true, false, {0}},
    EndCase{"an operation off the worker leaves the bar alone", JobPhase::Passed, false, false, {}}), CaseName());

TEST(StatusModel, ARunningJobCountsItsTime) {
    RecordingView view;
    StatusModel status(view);
    EXPECT_EQ(status.Job().phase, JobPhase::Idle);
    status.BeginJob(L"Erase");
    // A copy, so its time stands still while each later call to Job gives a longer one.
    const JobState first = status.Job();
    // sleep_for waits at least the time asked for, so the lower bound of 5 ms below holds on a
    // slow machine too.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(first.phase, JobPhase::Running);
    EXPECT_EQ(KVToNarrow(first.operation), "Erase");
    EXPECT_GT(status.Job().elapsed, first.elapsed);
    EXPECT_GE(status.ElapsedMs(), 5);
    EXPECT_EQ(view.Jobs().at(0).phase, JobPhase::Running) << "the view is told at once";
}

TEST(StatusModel, ShowsAndKeepsTheChipId) {
    RecordingView view;
    StatusModel status(view);
    status.ShowChipId(L"AC9121");
    EXPECT_EQ(KVToNarrow(status.ChipId()), "AC9121");
    EXPECT_EQ(view.ChipId(), "AC9121");
    // An empty ID must reach the view as well, or the previous chip's ID would stay on show.
    status.ShowChipId(L"");
    EXPECT_EQ(view.ChipId(), "");
}

}  // namespace
