// Which commands a host offers for what is loaded, the board and a running job.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "omniburn/core/status/ControlState.h"
#include "shared/KVMemProgram.h"
#include "tests/support/CaseName.h"

namespace {

// Read ID, Blank Check, Erase, Program, Verify, Read, Dump, File Editor, product list, Auto Detect, Load.
using Offered = std::array<bool, 11>;

// Lays the flags out in the order the comment above Offered gives, so that a case can state its
// answer as a row of 0s and 1s. All eleven are plain bools: two swapped here would still compile,
// and every row below would then be read against the wrong command.
Offered OfferedOf(const ControlState& s) {
    return {s.readId, s.blankCheck, s.erase, s.program, s.verify, s.read, s.dump, s.fileEditor, s.productList,
            s.autoDetect, s.load};
}

// The starting point for the cases: plug-in, modules and image present and the six lowest
// capability bits set. productChosen keeps its default here, which is false, since the "no
// product" case gets that reason from an untouched ControlInputs. The row "everything" still
// expects all eleven commands, so KVControlsFor does not hold a command back for want of a chosen
// product; only the reasons look at it.
ControlInputs Everything() {
    ControlInputs in;
    in.pluginLoaded = true;
    in.capabilities = 0x3F;
    in.programModule = in.readModule = in.fileEditorModule = true;
    in.fileLoaded = true;
    return in;
}

struct ControlCase {
    const char* what;
    ControlInputs inputs;
    Offered offered;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's words when
// a test fails, in place of the raw bytes of the struct.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.what; }

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, FollowTheCapabilitiesModulesImageBoardAndJob) {
    EXPECT_EQ(OfferedOf(KVControlsFor(GetParam().inputs)), GetParam().offered);
}

// Applies one change to a copy of Everything, so each 0 in a row comes from that change alone. The
// parameter is a plain function pointer, which a lambda converts to only while it captures
// nothing.
ControlInputs With(void (*change)(ControlInputs&)) {
    ControlInputs in = Everything();
    change(in);
    return in;
}

// Read a row against the order of Offered. With only the Erase and Dump capabilities the row is
// 1,0,1,0,0,0,1,0,1,1,1: places 2 and 6, counted from 0, stay on, and Read ID stays on without a
// bit of its own. The program module carries Blank Check, Erase, Program and Verify, the read
// module Read and Dump. The last three places turn 0 only while a job runs.
INSTANTIATE_TEST_SUITE_P(Cases, Controls, ::testing::Values(
    ControlCase{"nothing loaded", ControlInputs{}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
    ControlCase{"everything", Everything(), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    ControlCase{"no image: no Program, Verify or editor", With([](ControlInputs& in) { in.fileLoaded = false; }),
                {1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1}},
    ControlCase{"no program module", With([](ControlInputs& in) { in.programModule = false; }),
                {1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
    ControlCase{"no read module", With([](ControlInputs& in) { in.readModule = false; }),
                {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1}},
    ControlCase{"capabilities bit by bit", With([](ControlInputs& in) { in.capabilities = KV_MP_CAP_ERASE | KV_MP_CAP_DUMP; }),
                {1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1}},
    ControlCase{"no file-editor module", With([](ControlInputs& in) { in.fileEditorModule = false; }),
                {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1}},
    ControlCase{"a removed board leaves the editor only", With([](ControlInputs& in) { in.boardRemoved = true; }),
                {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
    ControlCase{"a running job holds everything", With([](ControlInputs& in) { in.jobRunning = true; }),
                {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}), CaseName());

// Why Blank Check, Program and the File Editor are greyed: the first thing
// that keeps each back, in the order an operator puts them right.
struct ReasonCase {
    const char* what;
    ControlInputs inputs;
    // An empty string means the command is offered.
    std::array<std::string, 3> why;  // Blank Check, Program, File Editor
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.what; }

class Reasons : public ::testing::TestWithParam<ReasonCase> {};

// Asks both functions about the same inputs, so a rule changed in KVControlsFor but not in
// KVWithheldReasons, or the other way round, shows up here.
TEST_P(Reasons, NameWhatKeepsEachCommandBack) {
    const WithheldReasons why = KVWithheldReasons(GetParam().inputs);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<std::string, 3>{why.blankCheck, why.program, why.fileEditor}), GetParam().why);
    // An offered command has no reason, a greyed one always has.
    const ControlState offered = KVControlsFor(GetParam().inputs);
    // The pairs hold references to the strings, not copies, so why has to outlive this list.
    // Product list, Auto Detect and Load are not in it.
    const std::pair<bool, const std::string&> all[] = {
        {offered.readId, why.readId}, {offered.blankCheck, why.blankCheck}, {offered.erase, why.erase},
        {offered.program, why.program}, {offered.verify, why.verify}, {offered.read, why.read},
        {offered.dump, why.dump}, {offered.fileEditor, why.fileEditor}};
    // Comparing the two bools checks both directions at once: an offered command with a reason
    // fails, and so does a greyed one without.
    for (const auto& [isOffered, reason] : all) EXPECT_EQ(reason.empty(), isOffered) << reason;
}

// Adds the product and the board that the reasons ask about. The change runs last, so it can undo
// these as well: the case of the plug-in that did not load replaces the whole struct and sets only
// productChosen again.
ControlInputs Connected(void (*change)(ControlInputs&)) {
    ControlInputs in = Everything();
    in.productChosen = in.boardConnected = true;
    change(in);
    return in;
}

// Being at namespace scope, it can be named in the lambdas below without a capture, which would
// stop them from converting to the function pointer Connected takes.
const std::string kSetUp = "Set-up failed (KV_BB_TIMEOUT): the plug-in could not set up the chip: ...";

INSTANTIATE_TEST_SUITE_P(Cases, Reasons, ::testing::Values(
    ReasonCase{"everything offered", Connected([](ControlInputs&) {}), {"", "", ""}},
    ReasonCase{"no product", ControlInputs{}, {"no product is chosen", "no product is chosen", "no product is chosen"}},
    ReasonCase{"a plug-in that did not load", Connected([](ControlInputs& in) { in = ControlInputs{}; in.productChosen = true; }),
               {"the product's plug-in did not load", "the product's plug-in did not load",
                "the product's plug-in did not load"}},
    ReasonCase{"a running job", Connected([](ControlInputs& in) { in.jobRunning = true; }),
               {"an operation is running", "an operation is running", "an operation is running"}},
    ReasonCase{"a removed board before all else but the editor", Connected([](ControlInputs& in) {
                   // Three faults at once show the order: Blank Check and Program name the board,
                   // not the missing module or file. The editor works without a board, so it
                   // passes over that fault and names the file.
                   in.boardRemoved = true;
                   in.programModule = in.fileLoaded = false;
               }),
               {"the bridge board was removed", "the bridge board was removed", "no program file is loaded"}},
    ReasonCase{"no board", Connected([](ControlInputs& in) {
                   // The same order as for a removed board, with the other wording for a board
                   // that is not there.
                   in.boardConnected = in.programModule = in.fileLoaded = false;
               }),
               {"no bridge board is connected", "no bridge board is connected", "no program file is loaded"}},
    ReasonCase{"a failed set-up before the file", Connected([](ControlInputs& in) {
                   // The set-up text in notReady is passed on word for word and comes before the
                   // missing file. The editor does not depend on the set-up and names the file.
                   in.programModule = in.fileLoaded = false;
                   in.notReady = kSetUp;
               }),
               {kSetUp, kSetUp, "no program file is loaded"}},
    ReasonCase{"a withheld module without a reason", Connected([](ControlInputs& in) { in.programModule = false; }),
               {"the product's plug-in withholds it on this board", "the product's plug-in withholds it on this board",
                ""}},
    ReasonCase{"the capability before the module", Connected([](ControlInputs& in) {
                   // Only the Read capability is left, so the missing capability speaks first for
                   // all three commands, and neither the absent modules nor the set-up text gets a
                   // word in.
                   in.capabilities = KV_MP_CAP_READ;
                   in.programModule = in.fileEditorModule = false;
                   in.notReady = kSetUp;
               }),
               {"the product's plug-in does not offer it", "the product's plug-in does not offer it",
                "the product's plug-in does not offer it"}},
    ReasonCase{"no file-editor module", Connected([](ControlInputs& in) { in.fileEditorModule = false; }),
               {"", "", "the product's plug-in has no file editor"}}), CaseName());

}  // namespace
