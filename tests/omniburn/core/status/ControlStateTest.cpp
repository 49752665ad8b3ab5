// Which commands a host offers for what is loaded, the board and a running job.
#include <gtest/gtest.h>

#include "omniburn/core/status/ControlState.h"
#include "shared/KVMemProgram.h"
#include "tests/support/CaseName.h"

namespace {

// Read ID, Blank Check, Erase, Program, Verify, Read, Dump, File Editor, product list, Auto Detect, Load.
using Offered = std::array<bool, 11>;

Offered OfferedOf(const ControlState& s) {
    return {s.readId, s.blankCheck, s.erase, s.program, s.verify, s.read, s.dump, s.fileEditor, s.productList,
            s.autoDetect, s.load};
}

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

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.what; }

class Controls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Controls, FollowTheCapabilitiesModulesImageBoardAndJob) {
    EXPECT_EQ(OfferedOf(KVControlsFor(GetParam().inputs)), GetParam().offered);
}

ControlInputs With(void (*change)(ControlInputs&)) {
    ControlInputs in = Everything();
    change(in);
    return in;
}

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

}  // namespace
