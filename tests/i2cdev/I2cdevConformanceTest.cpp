// An i2c-dev board passes the board conformance suite, reached through
// Hublane as the tool reaches it, on kernel nodes the fixture answers.
#include "tests/support/BoardConformance.h"

#include "tests/i2cdev/DevNodesBench.h"
#include "tests/support/HublaneLibrary.h"

namespace {

// Gives the conformance suite a board on a freshly built simulated adapter. The frequency text
// goes only into the description of the kernel node, while the board settings give 100 in both
// cases. The expected 400 therefore shows that the kernel's figure wins, and the expected 100 that
// the setting counts when the kernel gives none.
std::shared_ptr<IKVBridgeBoard> ConnectAdapter(const std::string& frequency) {
    // Static so that the bench outlives this call, as the suite uses the returned board
    // afterwards; the next call replaces it.
    static std::unique_ptr<CDevNodesBench> bench;
    bench = std::make_unique<CDevNodesBench>(
        "[Board0]\nNode=/dev/i2c-3\nAdapterName=CP2112 SMBus Bridge\nChip=regmap256\nAddress=0x50\n" + frequency +
            "Pin32=gpiochip1:4\nPin33=gpiochip1:5\n",
        "[Board0]\nBus=/dev/i2c-3\nPin32=gpiochip1:4\nPin33=gpiochip1:5\nFrequency=100\n");
    bench->InProcess();
    return CHublaneLibrary::Get().ConnectShared(0);
}

std::shared_ptr<IKVBridgeBoard> KernelTellsTheFrequency() { return ConnectAdapter("ClockFrequency=400000\n"); }
std::shared_ptr<IKVBridgeBoard> SettingsGiveTheFrequency() { return ConnectAdapter(""); }

INSTANTIATE_TEST_SUITE_P(I2cdev, BoardConformance,
                         ::testing::Values(SBoardUnderTest{"kernel tells the frequency", &KernelTellsTheFrequency, 0x50,
                                                           0x51, 257, {KV_EXT_GSOW_MODULE}, false, 400},
                                           SBoardUnderTest{"settings give the frequency", &SettingsGiveTheFrequency,
                                                           0x50, 0x51, 257, {KV_EXT_GSOW_MODULE}, false, 100}),
                         CaseName());

}  // namespace
