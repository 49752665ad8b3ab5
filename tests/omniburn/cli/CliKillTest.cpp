// Record before burn under kills: a wire-timed Program killed with SIGKILL
// at moments spread over its whole run, fifty times. Every run that reached
// the chip has exactly one row, interrupted or final; none has two, and none
// stays running once its process is gone.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "omniburn/records/RecordsStore.h"
#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/RecordsDatabase.h"

namespace {

constexpr int kRuns = 50;

class CliKill : public CliBench {
protected:
    void SetUp() override {
        CliBench::SetUp();
        // Every transfer takes its time on the wire: fourteen 16-byte blocks are a few tens of milliseconds.
        dir.Write("Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\nTiming=wire\n"
                                  "[Board0]\nChip=regmap256\nAddress=0x50\nTrace=board0.trace\n");
        std::string product = kBenchProduct;
        product.replace(product.find("Code:0x00:32"), 12, "Code:0x00:224");
        Product("Bench", product);
        std::vector<TestBlock> blocks;
        for (uint32_t start = 0; start < 224; start += 16) blocks.push_back({start, 16});
        image = dir.File("long.qmf");
        WriteTestQmf(image, blocks, "00000000", {0, 1, 2, 3, 4, 5, 6, 7});
    }
    // The bus transfers the trace holds.
    size_t Transfers() const {
        std::istringstream in(Trace());
        size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind("I2CW ", 0) == 0 || line.rfind("I2CR ", 0) == 0;
        return n;
    }
    // One Program, killed after `delay` (or left to finish when it is sooner); whether it reached the chip.
    bool Run(int run, std::chrono::microseconds delay) {
        const size_t before = Transfers();
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = StartCli({"-w", workspace, "--lot", "run-" + std::to_string(run), "program", "-p", "Bench", "-f",
                                    image},
                                   CliEnvironment(environment, dir), null, null, cwd);
        close(null);
        EXPECT_GT(pid, 0);
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return Transfers() > before;
    }

    std::string image;
};

TEST_F(CliKill, EveryKilledProgramThatReachedTheChipHasExactlyOneRow) {
    // How long one Program takes here, whole: the kills are spread over that and a little more.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Cli({"--lot", "whole", "program", "-p", "Bench", "-f", image}).status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::vector<bool> touched;
    for (int run = 0; run < kRuns; ++run) touched.push_back(Run(run, whole * 6 * run / (5 * kRuns)));

    // The next opener of the file tidies what the dead left.
    RecordsStore store;
    ASSERT_TRUE(store.Open(workspace + "/records.sqlite")) << store.Error();
    store.Close();
    RecordsDatabase db(workspace + "/records.sqlite");
    int reached = 0, interrupted = 0, done = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto rows = db.Rows("SELECT state, status FROM records WHERE lot = 'run-" + std::to_string(run) + "'");
        for (const auto& row : rows) EXPECT_NE(row.at("state"), "running") << "run " << run << ": its process is gone";
        if (touched[run]) {
            ++reached;
            EXPECT_EQ(rows.size(), 1u) << "run " << run << " reached the chip";
        } else {
            EXPECT_LE(rows.size(), 1u) << "run " << run;
        }
        for (const auto& row : rows) (row.at("state") == "interrupted" ? interrupted : done) += 1;
    }
    EXPECT_GT(reached, 0) << "some runs reached the chip";
    RecordProperty("reached_the_chip", reached);
    RecordProperty("interrupted", interrupted);
    RecordProperty("done", done);
    std::printf("%d of %d runs reached the chip; %d rows interrupted, %d final (a Program takes %lld us)\n", reached,
                kRuns, interrupted, done, static_cast<long long>(whole.count()));
}

}  // namespace
