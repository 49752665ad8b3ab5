// The worker operations: Blank Check, Erase, Program, Verify, Read, Dump.
#include <future>
#include <thread>

#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Built once, during static initialisation: a default ControlState with productList, autoDetect
// and load cleared. Tests compare the whole struct, so a new member, or a changed default, changes
// what they expect during a job.
const ControlState kAllOff = [] {
    ControlState s;
    s.productList = s.autoDetect = s.load = false;
    return s;
}();

struct OneStepCase {
    const char* what;
    std::string settings;
    // A member pointer lets one test body call whichever command the row names. Just commands
    // without arguments fit, so Dump, which takes a path, is tested elsewhere.
    bool (ProgrammingHost::*command)();
    std::string status;
    uint32_t colour;
    std::vector<std::string> messages;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's sentence
// instead of the struct's raw bytes.
void PrintTo(const OneStepCase& c, std::ostream* out) { *out << c.what; }

class HostOneStep : public HostTest, public ::testing::WithParamInterface<OneStepCase> {};

TEST_P(HostOneStep, ReportsTheResult) {
    const OneStepCase& c = GetParam();
    Product("P", c.settings);
    StartWith("P");
    // Drops what starting the host and selecting the product recorded, so that controls.front()
    // below belongs to the job and not to the start.
    view.Clear();
    // Run waits until the host is idle, so the view is complete when it is read below. Its ASSERT
    // leaves just the helper: if the command is refused, this body still goes on.
    Run((host.get()->*c.command)());
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.LastStatus().colour, c.colour);
    EXPECT_EQ(view.MessageTexts(), c.messages);
    const auto controls = view.Controls();
    // With fewer than two updates, front() and back() would be the same entry or would not exist,
    // and the checks below would prove nothing.
    ASSERT_GE(controls.size(), 2u);
    EXPECT_EQ(controls.front(), kAllOff) << "the job disables every command first";
    EXPECT_EQ(controls.back(), host->Controls()) << "and ends with Update controls";
    // Holds for the failing rows too: a failed job still gives the commands back.
    EXPECT_TRUE(controls.back().blankCheck);
}

// A negative script value becomes the code's name in the status, and a plug-in text, if there is
// one, follows after a colon. "Erase=-76" without ErrorMessage thus ends at the closing bracket
// and opens no box, while BlankCheck=-75 with a text fills both. The last two rows differ in the
// interface version alone, which decides whether the info text is shown after a success.
INSTANTIATE_TEST_SUITE_P(Cases, HostOneStep, ::testing::Values(
    OneStepCase{"blank check passes", "", &ProgrammingHost::BlankCheck, "Blank check successfully", KV_STATUS_BLACK, {}},
    OneStepCase{"blank check fails with the plug-ins text", "BlankCheck=-75\nErrorMessage=Chip is not blank\n",
                &ProgrammingHost::BlankCheck, "Blank check failed (KV_MP_BLANK_CHECK_FAILED): Chip is not blank", KV_STATUS_RED,
                {"Chip is not blank"}},
    OneStepCase{"-9 without fallback is a failure", "BlankCheck=-9\n", &ProgrammingHost::BlankCheck,
                "Blank check failed (KV_BB_NOT_IMPLEMENTED)", KV_STATUS_RED, {}},
    OneStepCase{"erase passes", "", &ProgrammingHost::Erase, "Erase successfully", KV_STATUS_BLACK, {}},
    OneStepCase{"erase fails", "Erase=-76\n", &ProgrammingHost::Erase, "Erase failed (KV_MP_ERASE_FAILED)",
                KV_STATUS_RED, {}},
    OneStepCase{"info message from interface 0x101", "InfoMessage=Chip is blank\n", &ProgrammingHost::BlankCheck,
                "Blank check successfully", KV_STATUS_BLACK, {"Chip is blank"}},
    OneStepCase{"no info message from interface 0x100", "InterfaceVersion=0x100\nInfoMessage=Chip is blank\n",
                &ProgrammingHost::BlankCheck, "Blank check successfully", KV_STATUS_BLACK, {}}),
    CaseName());

TEST_F(HostTest, TheStatusLineAndTheResultComeBeforeTheBox) {
    Product("P", "Erase=-76\nErrorMessage=Erase refused\n");
    StartWith("P");
    view.Clear();
    Run(host->Erase());
    // The whole sequence is compared, so an extra event fails as well as a swapped one. The box
    // comes last: by the time it opens, the status line and the job's verdict are already in
    // place.
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"job Erase running", "status Erase failed (KV_MP_ERASE_FAILED): Erase refused",
                                                       "job Erase FAIL", "message Erase refused"}));
    EXPECT_EQ(host->LastResult(), KV_MP_ERASE_FAILED);
    // The box is a failure's: the critical icon, the operation and its status line.
    ASSERT_EQ(view.Messages().size(), 1u);
    EXPECT_EQ(view.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(view.Messages()[0].operation, "Erase");
    // The failure text stops before ": Erase refused", because the plug-in's words are already the
    // message itself. The status line above joins the two.
    EXPECT_EQ(view.Messages()[0].failure, "Erase failed (KV_MP_ERASE_FAILED)");
}

// The command is a HostOperation and goes through Begin, so Dump can stand in the same table as
// the commands without arguments. An empty result means that the job ends without a status text.
struct JobCase {
    const char* what;
    std::string settings;
    HostOperation command;
    std::string operation;
    JobPhase phase;
    std::string result;
};

void PrintTo(const JobCase& c, std::ostream* out) { *out << c.what; }

class HostJob : public HostTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(HostJob, RunsThenEndsWithItsVerdict) {
    const JobCase& c = GetParam();
    Product("P", c.settings);
    // CheckID=0 keeps the ID check out of the way, so that the plug-in's scripted answer alone
    // decides the verdict.
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Bin("image.bin", 16));
    EXPECT_EQ(host->Job().phase, JobPhase::Idle);
    view.Clear();
    // The window's clock rewrites a running job's status line each second:
    // the line that ends the job must find the job already ended.
    std::vector<std::pair<std::string, JobPhase>> phaseAtStatus;
    // Asks the host for its phase at the very moment a status line arrives; reading it after the
    // job could not show the order. The callback refers to the local vector, so the job must be
    // over before this body ends, which Run sees to.
    view.onStatus = [&](const std::string& text) { phaseAtStatus.emplace_back(text, host->Job().phase); };
    Run(Begin(c.command));
    // The row with ReadAll=0 has an empty result and skips this check; its verdict is still
    // checked through the job states below.
    if (!c.result.empty()) {
        ASSERT_FALSE(phaseAtStatus.empty());
        EXPECT_EQ(phaseAtStatus.back(), std::make_pair(c.result, c.phase));
    }
    const std::vector<JobState> jobs = view.Jobs();
    // One state for the start and one for the end. More would mean that the host announces steps
    // in between, fewer that a job began or ended unannounced.
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].phase, JobPhase::Running);
    EXPECT_EQ(KVToNarrow(jobs[0].operation), c.operation);
    EXPECT_EQ(jobs[1].phase, c.phase);
    EXPECT_EQ(KVToNarrow(jobs[1].operation), c.operation);
    EXPECT_EQ(KVToNarrow(jobs[1].result), c.result);
    EXPECT_EQ(host->Job(), jobs[1]) << "the host keeps the last result";
}

// The operation's name and its status text are separate strings and differ in capitals: "Blank
// Check" names the job, "Blank check successfully" reports it. The two ReadAll rows show that a
// read without a status text can pass, while a failing one gets the usual failure line.
INSTANTIATE_TEST_SUITE_P(Cases, HostJob, ::testing::Values(
    JobCase{"program passes", "", HostOperation::Program, "Program", JobPhase::Passed, "Program successfully"},
    JobCase{"verify fails", "VerifyBlock=-74\n", HostOperation::Verify, "Verify", JobPhase::Failed,
            "Verify failed (KV_MP_VERIFY_FAILED)"},
    JobCase{"blank check", "", HostOperation::BlankCheck, "Blank Check", JobPhase::Passed,
            "Blank check successfully"},
    JobCase{"a read the plug-in shows itself", "ReadAll=0\n", HostOperation::Read, "Read", JobPhase::Passed, ""},
    JobCase{"a read the plug-in shows itself can fail", "ReadAll=-73\n", HostOperation::Read, "Read",
            JobPhase::Failed, "Read failed (KV_MP_RAD_FAILED)"},
    JobCase{"dump", "", HostOperation::Dump, "Dump", JobPhase::Passed, "Dump successfully"}), CaseName());

TEST_F(HostTest, AFailedIdCheckEndsTheOperationItStopped) {
    // The device answers ABCE while the file below carries ABCD, so the IDs differ in the last
    // character. StartWith gets no settings here, and the ID check runs without being asked for.
    Product("P", "ID=ABCE\n");
    StartWith("P");
    Load(Qmf("image.qmf", {{0, 16}}, "ABCD", {3}));
    view.Clear();
    // True although the operation fails: the command was accepted. The check is finished before
    // Program returns, so the events can be read without WaitUntilIdle.
    ASSERT_TRUE(host->Program());
    EXPECT_FALSE(host->IsBusy()) << "nothing reached the worker";
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"job Program running", "status Check ID failed (KV_MP_ID_MISMATCH)",
                                                       "job Program FAIL",
                                                       "message ID mismatsh: \r\nFile ID = ABCD\r\nDevice ID = ABCE"}));
    EXPECT_EQ(view.Messages().at(0).icon, MessageIcon::Error);
    EXPECT_EQ(view.Messages().at(0).operation, "Program");
}

TEST_F(HostTest, ARunningJobTellsItsElapsedTime) {
    Product("P", "Progress=0.5\n");
    StartWith("P");
    // The scripted progress of 0.5 shows as 50 on the bar, and that is where the gate stops the
    // worker. The two values must match, or the job would run through and WaitInside would not
    // return.
    JobGate gate(view, 50);
    // Must be an ASSERT: if Erase were refused, no job would reach the gate and WaitInside would
    // block forever.
    ASSERT_TRUE(host->Erase());
    gate.WaitInside();
    const JobState first = host->Job();
    // The job is held at the gate, so the time between the two snapshots is at least this pause
    // and does not depend on how fast the plug-in is.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const JobState later = host->Job();
    // Release has to come before WaitUntilIdle; the other way round, the test would wait for a
    // worker that waits for the test.
    gate.Release();
    host->WaitUntilIdle();
    EXPECT_EQ(first.phase, JobPhase::Running);
    EXPECT_EQ(KVToNarrow(first.operation), "Erase");
    EXPECT_GT(later.elapsed, first.elapsed);
    EXPECT_GE(host->Job().elapsed, later.elapsed) << "the duration covers the whole operation";
}

TEST_F(HostTest, InterfaceVersion0x100NeverAsksForInfo) {
    Product("P", "InterfaceVersion=0x100\nInfoMessage=hello\n");
    StartWith("P");
    Run(host->BlankCheck());
    EXPECT_EQ(CountCalls("P", "GetInfoMessage"), 0);
    // The blank check succeeds, so the plug-in is not asked for an error text either.
    EXPECT_EQ(CountCalls("P", "GetErrorMessage"), 0);
}

TEST_F(HostTest, ProgramFileAnsweringZeroProgramsNoBlock) {
    Product("P", "ProgramFile=0\n");
    StartWith("P", "[Main]\nCheckID=0\n");
    const std::string image = Bin("image.bin", 64);
    Load(image);
    Run(host->Program());
    EXPECT_EQ(view.LastStatus().text, "Program successfully");
    // The count goes by prefix, so putting the path into it also proves that the plug-in was
    // handed the loaded file.
    EXPECT_EQ(CountCalls("P", "ProgramFile " + image), 1);
    // A zero from ProgramFile means that the plug-in has done the whole file, so the walk over the
    // blocks is left out.
    EXPECT_EQ(CountCalls("P", "ProgramBlock"), 0);
    EXPECT_EQ(host->LastResult(), 0);
}

TEST_F(HostTest, ProgramWalksTheBlocksWithWeightedProgress) {
    Product("P", "Progress=0.5,1\n");
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Qmf("two.qmf", {{0x000, 100}, {0x200, 300}}, "", {}));
    std::vector<ProgressCounters> seen;
    // Takes the counters from inside the callback, so seen[i] holds the state behind the i-th
    // entry of view.Progress(). The matching sizes below, nine each, keep the indexes in step.
    view.onProgress = [&](int) { seen.push_back(host->Counters()); };
    view.Clear();
    Run(host->Program());
    EXPECT_EQ(view.LastStatus().text, "Program successfully");
    // The prefix "Program" catches both ProgramFile and ProgramBlock, which shows that the
    // whole-file offer comes before the first block.
    EXPECT_EQ(Calls("P", "Program"), (std::vector<std::string>{"ProgramFile " + dir.File("two.qmf"), "ProgramBlock start=0x0 length=100",
                                        "ProgramBlock start=0x200 length=300"}));
    // Frame, the whole-file offer at 1/0/1, the walk's reset, then two calls per block;
    // the bar shows work going on until a plug-in reports.
    // Full only once the Program has passed.
    EXPECT_EQ(view.Progress(),
              (std::vector<int>{KV_PROGRESS_UNKNOWN, 50, 99, KV_PROGRESS_UNKNOWN, 12, 25, 62, 99, 100}));
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[4].total, 400u);
    EXPECT_EQ(seen[4].done, 0u);
    EXPECT_EQ(seen[4].weight, 100u);
    EXPECT_EQ(seen[6].done, 100u);
    EXPECT_EQ(seen[6].weight, 300u);
}

struct WalkCase {
    const char* what;
    std::string settings;
    bool verify;
    std::string status;
    // Counts the failing call as well: "ProgramBlock=0,-72" makes two calls, and the third block
    // is not touched.
    int blockCalls;
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.what; }

class HostBlockWalk : public HostTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(HostBlockWalk, StopsAtTheFirstFailingBlock) {
    const WalkCase& c = GetParam();
    Product("P", c.settings);
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Qmf("three.qmf", {{0, 16}, {16, 16}, {32, 16}}, "", {}));
    Run(c.verify ? host->Verify() : host->Program());
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(CountCalls("P", c.verify ? "VerifyBlock" : "ProgramBlock"), c.blockCalls);
    // Neither operation calls the other's block function: programming does not verify on its own,
    // and verifying does not write.
    EXPECT_EQ(CountCalls("P", c.verify ? "ProgramBlock" : "VerifyBlock"), 0);
}

// -9 from ProgramBlock is an ordinary failure that stops the walk after one call. A whole-file
// call that returns its own result, good or bad, settles the operation with no block calls.
INSTANTIATE_TEST_SUITE_P(Cases, HostBlockWalk, ::testing::Values(
    WalkCase{"program every block", "", false, "Program successfully", 3},
    WalkCase{"program stops at the second", "ProgramBlock=0,-72\n", false, "Program failed (KV_MP_PROGRAM_FAILED)", 2},
    WalkCase{"a block slot without implementation", "ProgramBlock=-9\n", false,
             "Program failed (KV_BB_NOT_IMPLEMENTED)", 1},
    WalkCase{"whole file fails, no walk", "ProgramFile=-72\n", false, "Program failed (KV_MP_PROGRAM_FAILED)", 0},
    WalkCase{"verify every block", "", true, "Verify successfully", 3},
    WalkCase{"verify stops at the third", "VerifyBlock=0,0,-74\n", true, "Verify failed (KV_MP_VERIFY_FAILED)", 3},
    WalkCase{"verify whole file passes", "VerifyFile=0\n", true, "Verify successfully", 0}), CaseName());

TEST_F(HostTest, AFileWithoutBlocksProgramsAsSuccess) {
    Product("P");
    StartWith("P", "[Main]\nCheckID=0\n");
    // A lone Intel HEX end-of-file record: a well-formed file that holds no data, and so no
    // blocks.
    Load(dir.Write("empty.hex", ":00000001FF\n"));
    Run(host->Program());
    EXPECT_EQ(view.LastStatus().text, "Program successfully");
    EXPECT_EQ(CountCalls("P", "ProgramBlock"), 0);
}

TEST_F(HostTest, ReadShowsEveryRegionThenTheStatus) {
    // Each region is name, start and length. The first is 20 bytes long, in decimal: one full row
    // of 16 and a second row of 4, as the viewer text below shows.
    Product("P", "MemoryMap=Firmware Code:0x100:20;Trim0:0x8000:4\nProgress=1\n");
    StartWith("P");
    std::vector<ProgressCounters> seen;
    view.onProgress = [&](int) { seen.push_back(host->Counters()); };
    view.Clear();
    Run(host->Read());
    EXPECT_EQ(view.Events(),
              (std::vector<std::string>{"job Read running", "status Read successfully", "job Read PASS", "viewer"}))
        << "the viewer opens once the status line says the read succeeded";
    const auto shown = view.ReadAll();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].size(), 2u);
    EXPECT_EQ(KVToNarrow(shown[0][0].name), "Name: Firmware Code");
    EXPECT_EQ(ReadAllLines(shown[0][0], 0, 2), "0x00000100  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n"
                                               "0x00000110  10 11 12 13 \n");
    EXPECT_EQ(KVToNarrow(shown[0][1].title), "Block 1");
    // The regions weigh 20 and 4 of 24. After the first, 20 / 24 gives 83; after the second, 24 /
    // 24 is held at 99, and 100 follows once the read has passed.
    EXPECT_EQ(view.Progress(), (std::vector<int>{KV_PROGRESS_UNKNOWN, 83, 99, 100}));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].total, 24u);
    EXPECT_EQ(seen[1].weight, 20u);
    EXPECT_EQ(seen[2].done, 20u);
    // ReadAll is offered to the plug-in once, before the host reads region by region.
    EXPECT_EQ(CountCalls("P", "ReadAll"), 1);
}

TEST_F(HostTest, ReadFailureShowsNoViewer) {
    // The first region reads well, the second answers -73 and the third is not tried, hence two
    // reads below. What region A gave is not shown.
    Product("P", "MemoryMap=A:0:4;B:4:4;C:8:4\nRead=0,-73\nErrorMessage=no answer\n");
    StartWith("P");
    view.Clear();
    Run(host->Read());
    EXPECT_TRUE(view.ReadAll().empty());
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"job Read running", "status Read failed (KV_MP_RAD_FAILED): no answer",
                                                       "job Read FAIL", "message no answer"}));
    // The longer prefix "Read start" leaves out the ReadAll call, which "Read" alone would count
    // too.
    EXPECT_EQ(CountCalls("P", "Read start"), 2);
}

struct ReadAllCase {
    const char* what;
    // Put directly in front of further script lines, so each row has to end with a line break.
    std::string settings;
    int result;
    std::string status;
    uint32_t colour;
    std::vector<std::string> messages;
};

void PrintTo(const ReadAllCase& c, std::ostream* out) { *out << c.what; }

class HostReadAll : public HostTest, public ::testing::WithParamInterface<ReadAllCase> {};

TEST_P(HostReadAll, APluginThatReadsByItselfOpensNoViewer) {
    const ReadAllCase& c = GetParam();
    // Both texts are scripted in every row. The failing row shows the error text, and the passing
    // row shows no box although an info text is there.
    Product("P", c.settings + "MemoryMap=A:0:4\nErrorMessage=text\nInfoMessage=text\n");
    StartWith("P");
    view.Clear();
    Run(host->Read());
    EXPECT_TRUE(view.ReadAll().empty());
    EXPECT_EQ(view.MessageTexts(), c.messages);
    // Even the empty status is sent, exactly once; it replaces whatever the line showed before.
    ASSERT_EQ(view.Statuses().size(), 1u);
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.LastStatus().colour, c.colour);
    EXPECT_EQ(CountCalls("P", "Read start"), 0);
    EXPECT_EQ(host->LastResult(), c.result);
    EXPECT_TRUE(view.Controls().back().read);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostReadAll, ::testing::Values(
    ReadAllCase{"ReadAll succeeds: an empty status", "ReadAll=0\n", 0, "", KV_STATUS_BLACK, {}},
    ReadAllCase{"ReadAll fails: a failure like any other", "ReadAll=-73\n", KV_MP_RAD_FAILED,
                "Read failed (KV_MP_RAD_FAILED): text", KV_STATUS_RED, {"text"}}), CaseName());

TEST_F(HostTest, ReadWithoutRegionsOpensAnEmptyViewer) {
    // A script without a MemoryMap line and one with an empty value must behave alike: the read
    // succeeds and opens one viewer with no regions.
    for (const char* map : {"", "MemoryMap=\n"}) {
        Product("P", map);
        StartWith("P");
        view.Clear();
        Run(host->Read());
        ASSERT_EQ(view.ReadAll().size(), 1u) << map;
        EXPECT_TRUE(view.ReadAll()[0].empty());
        EXPECT_EQ(view.LastStatus().text, "Read successfully");
        // Start builds the new host before the assignment destroys the old one. Resetting here
        // keeps two hosts from sharing the view in the second round.
        host.reset();
    }
}

TEST_F(HostTest, DumpHandsTheGivenFileOver) {
    Product("P", "MemoryMap=A:0:4\n");
    StartWith("P");
    const std::string out = dir.File("dump.bin");
    view.Clear();
    Run(host->Dump(KVToWide(out)));
    EXPECT_EQ(view.LastStatus().text, "Dump successfully");
    EXPECT_EQ(CountCalls("P", "Dump " + out), 1);
    // The length must be given: the data starts with a zero byte, and without the 4 the literal
    // would become an empty string.
    EXPECT_EQ(TempDir::Read(out), std::string("\x00\x01\x02\x03", 4));
    EXPECT_EQ(view.Controls().back(), host->Controls());
}

TEST_F(HostTest, DumpFailureNamesTheCode) {
    Product("P", "Dump=-73\nErrorMessage=read back failed\n");
    StartWith("P");
    Run(host->Dump(KVToWide(dir.File("dump.bin"))));
    EXPECT_EQ(view.LastStatus().text, "Dump failed (KV_MP_RAD_FAILED): read back failed");
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{"read back failed"}));
}

TEST_F(HostTest, CommandsNotOfferedAreRefused) {
    Product("P", "Capabilities=0\n");
    StartWith("P");
    for (HostOperation operation : {HostOperation::BlankCheck, HostOperation::Erase, HostOperation::Program,
                                    HostOperation::Verify, HostOperation::Read, HostOperation::Dump})
        EXPECT_FALSE(Begin(operation));
    EXPECT_FALSE(host->EditFile());
    // If one of the commands had started a job after all, this lets it finish, so that its status
    // line would be caught below.
    host->WaitUntilIdle();
    EXPECT_TRUE(view.Statuses().empty());
}

TEST_F(HostTest, EverythingWaitsWhileAJobRuns) {
    Product("P", "Progress=0.5\n");
    // A second product, so that SelectProduct(1) has a valid target and its refusal below can come
    // from the running job alone.
    Product("Q");
    StartWith("P");
    Load(Bin("image.bin", 4));
    // If an ASSERT leaves the test early, the gate's destructor releases the worker, and TearDown
    // can then wait for the job without hanging.
    JobGate gate(view, 50);
    ASSERT_TRUE(host->BlankCheck());
    gate.WaitInside();
    EXPECT_TRUE(host->IsBusy());
    EXPECT_EQ(host->Controls(), kAllOff);
    EXPECT_FALSE(host->SelectProduct(1));
    EXPECT_FALSE(host->ReloadProduct());
    EXPECT_FALSE(host->Load(KVToWide(Bin("other.bin", 4))));
    EXPECT_FALSE(host->CloseFile());
    EXPECT_FALSE(host->AutoDetect());
    EXPECT_FALSE(host->ReadId());
    EXPECT_FALSE(host->Erase());
    EXPECT_FALSE(host->Program());
    EXPECT_TRUE(host->FileLoaded()) << "the job's file stays";
    // Counts the plug-in's Create calls: a reload or a change of product that got through would
    // show up as a second call or a lost file.
    EXPECT_EQ(CountCalls("P", "Create"), 1) << "and so does its plug-in";
    gate.Release();
    host->WaitUntilIdle();
    EXPECT_FALSE(host->IsBusy());
    EXPECT_EQ(view.LastStatus().text, "Blank check successfully");
    // The same call that was refused during the job now succeeds, which proves that the job was
    // the reason.
    EXPECT_TRUE(host->SelectProduct(1));
}

}  // namespace

namespace {

// The command-line tool's way: no worker, every operation to its end on the caller's thread.
class HostRunHere : public HostTest {
protected:
    // Does what StartWith does, but passes HostWorker::None. Select comes last because it searches
    // the product list of the initialised host.
    void StartHere(const std::string& product, const std::string& settingsText) {
        dir.Write("Omniburn.ini", settingsText);
        host = std::make_unique<ProgrammingHost>(view, KVToWide(settings));
        host->Initialize(KVToWide(workspace), HostWorker::None);
        Select(product);
    }
};

TEST_F(HostRunHere, RunsTheJobOnTheCallersThreadAndGivesItsOneOutcome) {
    Product("P", "Progress=0.5\n");
    StartHere("P", "[Main]\nCheckID=0\n");
    EXPECT_FALSE(host->HasWorker());
    Load(Bin("image.bin", 16));
    std::vector<std::thread::id> threads;
    view.onProgress = [&](int) { threads.push_back(std::this_thread::get_id()); };
    view.Clear();
    // This is the host's own Run, not the fixture's helper of that name. It returns the outcome
    // when the job is over, or an empty optional when the command is refused.
    const std::optional<OperationOutcome> outcome = host->Run(HostOperation::Program);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(host->IsBusy()) << "it has ended when Run returns";
    // Without this check, the loop below would pass on an empty list and prove nothing about the
    // thread.
    ASSERT_FALSE(threads.empty());
    for (const std::thread::id& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"job Program running", "status Program successfully",
                                                       "job Program PASS"}))
        << "the same frame as a worker job";
    EXPECT_EQ(outcome->operation, "Program");
    EXPECT_EQ(outcome->status, "Program successfully");
    EXPECT_EQ(outcome->result, 0);
    EXPECT_EQ(outcome->fileSha256, host->ProgramFileSha256());
    // The outcome reaches the caller and the view by two ways; the equal recordUid shows that one
    // operation made one record and not two.
    ASSERT_EQ(view.Outcomes().size(), 1u);
    EXPECT_EQ(view.Outcomes()[0].recordUid, outcome->recordUid) << "the view's outcome is the same one";
    EXPECT_TRUE(outcome->recorded);
    EXPECT_EQ(view.Progress().back(), 100);
}

TEST_F(HostRunHere, DumpsIntoTheGivenFileAndRefusesWhatIsNotOffered) {
    Product("P", "MemoryMap=A:0:4\n");
    Product("Q", "Capabilities=0\n");
    StartHere("P", "");
    const std::string out = dir.File("chip.bin");
    const std::optional<OperationOutcome> dumped = host->Run(HostOperation::Dump, KVToWide(out));
    ASSERT_TRUE(dumped);
    EXPECT_EQ(dumped->status, "Dump successfully");
    EXPECT_EQ(TempDir::Read(out), std::string("\x00\x01\x02\x03", 4));
    Select("Q");
    // Clears the finished dump's job states, so that the empty list below speaks for the two
    // refused commands alone.
    view.Clear();
    EXPECT_FALSE(host->Run(HostOperation::Erase));
    EXPECT_FALSE(host->Run(HostOperation::Read));
    EXPECT_TRUE(view.Jobs().empty()) << "nothing began";
}

TEST_F(HostRunHere, AWindowHostWithoutItsWorkerRefusesJobs) {
    Product("P");
    StartHere("P", "");
    view.Clear();
    EXPECT_FALSE(host->BlankCheck()) << "without Run, a worker job needs the worker";
    EXPECT_TRUE(view.Jobs().empty());
    // The same operation on the same host, now accepted: what the direct call lacked was the
    // worker, not the product's support.
    ASSERT_TRUE(host->Run(HostOperation::BlankCheck));
    EXPECT_EQ(view.LastStatus().text, "Blank check successfully");
}

}  // namespace
