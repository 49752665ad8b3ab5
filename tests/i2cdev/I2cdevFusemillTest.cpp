// The demo's 912x image programmed, verified and read by Fusemill through
// omniburn-cli twice: on the simulated bench, and on an i2c-dev adapter with
// GPIO lines whose chip is the same model behind the kernel-node fixture.
// Each command prints the same, and the chip sees the same operations in
// the same order: the same bytes on the wire, the same pin changes, the same
// single-wire patterns.
#include <gtest/gtest.h>

#include "tests/i2cdev/ChipView.h"
#include "tests/i2cdev/DevNodesBench.h"
#include "tests/support/DemoWorkspace.h"

namespace {

const std::string kImage = kDemoWorkspaceFolder + "/samples/AC912x.qmf";
const std::string kPins = "Pin32=gpiochip0:22\nPin33=gpiochip0:17\nPin34=gpiochip0:27\n";

struct SStep {
    std::vector<std::string> args;
    CliResult bench, nodes;
};

TEST(I2cdevFusemill, ProgramVerifyAndReadAsOnTheBench) {
    CDevNodesBench nodes("[Board0]\nNode=/dev/i2c-1\nAdapterName=CP2112 SMBus Bridge\nClockFrequency=100000\nChip=912x\n"
                         "State=chip.state\nTrace=chip.trace\nDevice=chip.device\n" + kPins +
                         "[gpiochip0]\nLabel=pinctrl-bcm2711\nLines=58\n",
                         "[Board0]\nBus=/dev/i2c-1\n" + kPins);
    TempDir bench;
    // Both runs write their records into a copy of the demo workspace of their own.
    const std::string workspace = KVCopyDemoWorkspace(bench);
    const std::map<std::string, std::string> benchEnv = {
        {"HUBLANE_CONFIG", bench.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n")},
        {"BENCHSIM_CONFIG", bench.Write("Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n[Board0]\nChip=912x\n"
                                                        "State=chip.state\nTrace=chip.trace\n")}};

    std::vector<SStep> steps = {{{"program", "-p", "AC912x OTP", "-f", kImage}, {}, {}},
                                {{"verify", "-p", "AC912x OTP", "-f", kImage}, {}, {}},
                                {{"read", "-p", "AC912x OTP"}, {}, {}}};
    for (SStep& step : steps) {
        std::vector<std::string> args = step.args;
        args.insert(args.begin(), {"-w", workspace});
        step.bench = RunCli(args, bench.Path().string(), benchEnv);
        step.nodes = nodes.Cli(step.args, workspace);
        EXPECT_EQ(step.bench.status, 0) << step.args[0] << step.bench.out << step.bench.err;
        EXPECT_EQ(step.nodes.status, step.bench.status) << step.args[0] << step.nodes.out << step.nodes.err << nodes.BoardLog();
        EXPECT_EQ(step.nodes.out, step.bench.out) << step.args[0];
        EXPECT_EQ(step.nodes.err, step.bench.err) << step.args[0];
    }
    EXPECT_EQ(steps[0].nodes.out, "Program successfully\n");
    EXPECT_NE(steps[1].nodes.err.find("Block 0 is verified asSuccess"), std::string::npos) << steps[1].nodes.err;

    const std::vector<std::string> expected = chipview::FromBench(TempDir::Read(bench.File("chip.trace")));
    const std::vector<std::string> seen = chipview::FromNodes(nodes.Trace("chip.trace"));
    ASSERT_GT(expected.size(), 1000u) << "the bench's trace is the reference";
    EXPECT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < std::min(seen.size(), expected.size()); ++i)
        if (seen[i] != expected[i]) {
            ADD_FAILURE() << "the chip's view differs at line " << i + 1 << ":\n  on the bench: " << expected[i]
                          << "\n  on i2c-dev:   " << seen[i];
            break;
        }
    EXPECT_NE(nodes.NodeLog().find("GPIO_V2_GET_LINE 22 consumer=omniburn 22=input"), std::string::npos) << nodes.NodeLog();
}

}  // namespace
