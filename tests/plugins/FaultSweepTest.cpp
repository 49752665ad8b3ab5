// The fault sweep: for each product, every transfer of a Read ID and a
// Program fails in turn (FailTransfer=1...N), and the board is unplugged
// after each of their calls in turn (UnplugAfter=1...N). In every case the
// operation either fails with a board's code or succeeds with the chip
// holding the image; never does a failure pass for success.
#include <filesystem>

#include "tests/plugins/ProductOnBench.h"
#include "tests/support/CaseName.h"

namespace {

struct SSweepCase {
    const char* what;
    SProduct product;
    const char* key;         // FailTransfer or UnplugAfter
    const char* countedOps;  // the trace operations the key counts, "" for every call
    int shards = 1;          // the cases n with n % shards == shard
    int shard = 0;
    friend void PrintTo(const SSweepCase& c, std::ostream* os) { *os << c.what; }
};

// What the chip's memory holds, from its state file: the product's region
// is the state from its start (the OTP cells, the firmware, the MTP areas).
std::vector<uint8_t> Memory(const std::string& stateFile, uint32_t start, size_t length) {
    constexpr size_t kHeader = 128;
    const std::string state = TempDir::Read(stateFile);
    if (state.size() < kHeader + start + length) return {};
    return std::vector<uint8_t>(state.begin() + static_cast<long>(kHeader + start),
                                state.begin() + static_cast<long>(kHeader + start + length));
}

class FaultSweep : public ProductOnBench, public ::testing::WithParamInterface<SSweepCase> {
protected:
    // Read ID, then Program: the first failing step's result, 0 when both succeed.
    int Run(const std::string& keys, bool& ready) {
        Restore();
        Open(GetParam().product, keys);
        ready = ProgramModule() != nullptr;
        const int id = ReadID();
        if (id != 0) return id;
        return Offer(true, EImageFormat::Hex, GetParam().product.image);
    }
    // What a Read ID and a Program on the baseline chip count for the key.
    size_t Counted() {
        bool ready = false;
        TraceSince();
        EXPECT_EQ(Run("", ready), 0) << Error();
        Close();
        const std::string ops = GetParam().countedOps;
        size_t count = 0;
        for (const std::string& line : TraceSince()) {
            const std::string op = line.substr(0, line.find(' '));
            if (op == "CONNECT" || op == "DISCONNECT") continue;
            if (ops.empty() || ("," + ops + ",").find("," + op + ",") != std::string::npos) ++count;
        }
        return count;
    }
};

TEST_P(FaultSweep, EveryCaseFailsWithABoardsCodeOrHoldsTheImage) {
    const SSweepCase& c = GetParam();
    MakeBaseline(c.product);
    const size_t total = Counted();
    ASSERT_GT(total, 0u);
    // FailTransfer=n fails the n-th transfer; UnplugAfter=n lets n calls through.
    const bool unplug = std::string(c.key) == "UnplugAfter";
    const size_t first = unplug ? 0 : 1, last = unplug ? total : total + 1;
    const SImageBlock& image = c.product.image[0];
    size_t cases = 0, failures = 0;
    for (size_t n = first; n <= last; ++n) {
        if (static_cast<int>(n % c.shards) != c.shard) continue;
        const std::string key = std::string(c.key) + "=" + std::to_string(n) + "\n";
        SCOPED_TRACE(key);
        bool ready = false;
        const int result = Run(key, ready);
        const std::string error = Error();
        Close();
        ++cases;
        if (result != 0) {
            ++failures;
            // A plug-in whose set-up the fault cut short offers no Program at all.
            const bool setUpFailed = !ready && result == KV_MP_DETECT_ID_FAILED;
            EXPECT_TRUE(setUpFailed || (result <= -1 && result >= KV_BB_UNKNOWN_ERROR))
                << "result " << result << ": " << error;
            EXPECT_TRUE(setUpFailed || !error.empty()) << "a failure without its text, result " << result;
        } else {
            EXPECT_TRUE(Memory(m_folder.File("chip.state"), image.start, image.data.size()) == image.data)
                << "reported as programmed, yet the chip differs";
        }
        if (std::string(c.product.what) == "Fusemill") {
            EXPECT_TRUE(Memory(m_folder.File("chip.state"), 8192, 8192) == std::vector<uint8_t>(8192, 0xFF))
                << "a spare block was burnt, result " << result;
        }
        if (n == last) {
            EXPECT_EQ(result, 0) << "beyond the operation's calls nothing fails";
        }
    }
    // Most faults fail the operation; a few the plug-in recovers from (a
    // bus probe that is answered at the second try).
    EXPECT_GE(failures * 2, cases);
}

const char* const kTransfers = "I2CW,I2CR,GSOWSEND,CMD";

INSTANTIATE_TEST_SUITE_P(
    Products, FaultSweep,
    ::testing::Values(SSweepCase{"Fusemill FailTransfer 1 of 4", kFusemill, "FailTransfer", kTransfers, 4, 0},
                      SSweepCase{"Fusemill FailTransfer 2 of 4", kFusemill, "FailTransfer", kTransfers, 4, 1},
                      SSweepCase{"Fusemill FailTransfer 3 of 4", kFusemill, "FailTransfer", kTransfers, 4, 2},
                      SSweepCase{"Fusemill FailTransfer 4 of 4", kFusemill, "FailTransfer", kTransfers, 4, 3},
                      SSweepCase{"Fusemill UnplugAfter 1 of 4", kFusemill, "UnplugAfter", "", 4, 0},
                      SSweepCase{"Fusemill UnplugAfter 2 of 4", kFusemill, "UnplugAfter", "", 4, 1},
                      SSweepCase{"Fusemill UnplugAfter 3 of 4", kFusemill, "UnplugAfter", "", 4, 2},
                      SSweepCase{"Fusemill UnplugAfter 4 of 4", kFusemill, "UnplugAfter", "", 4, 3},
                      SSweepCase{"Livemend FailTransfer", kLivemend, "FailTransfer", kTransfers},
                      SSweepCase{"Livemend UnplugAfter", kLivemend, "UnplugAfter", ""},
                      SSweepCase{"Mtpwright FailTransfer 1 of 2", kMtpwright, "FailTransfer", kTransfers, 2, 0},
                      SSweepCase{"Mtpwright FailTransfer 2 of 2", kMtpwright, "FailTransfer", kTransfers, 2, 1},
                      SSweepCase{"Mtpwright UnplugAfter 1 of 2", kMtpwright, "UnplugAfter", "", 2, 0},
                      SSweepCase{"Mtpwright UnplugAfter 2 of 2", kMtpwright, "UnplugAfter", "", 2, 1}),
    CaseName());

}  // namespace
