// Two threads on one I2C module, as the window's worker and a page refresh
// may share it: each transfer is one command line and its whole reply, so
// every thread reads back exactly what it wrote, however the two interleave.
#include "droidpipe/ADBI2CModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shared/KVResult.h"
#include "tests/droidpipe/VirtualAndroid.h"

namespace {

constexpr int kRounds = 60;

class ADBI2CThreads : public VirtualAndroidTest {};

TEST_F(ADBI2CThreads, TwoThreadsOnOneModuleEachReadWhatTheyWrote) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    config.slaves = {Slave("0-0040", 0x40)};
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    droidpipe::CADBI2CModule module(Serial().c_str());
    ASSERT_EQ(module.IsADBError(), 0);
    ASSERT_EQ(module.ScanSlaveDevices(), KV_BB_SUCCESS);

    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    // Each thread its own register and values; a word, so that a reply
    // meant for the other thread's byte cannot pass for its own.
    const auto work = [&](unsigned char reg, unsigned seed) {
        while (!go) std::this_thread::yield();
        // Once they have mixed, the rest only waits out reply deadlines.
        for (int i = 0; i < kRounds && wrong < 3; ++i) {
            const unsigned short value = static_cast<unsigned short>(seed + 257u * static_cast<unsigned>(i));
            if (module.I2CPutWordData(0, 0x40, reg, value) != KV_BB_SUCCESS) ++wrong;
            if (module.I2CGetWordData(0, 0x40, reg) != value) ++wrong;
        }
    };
    std::thread first(work, 0x10, 0x1234u);
    std::thread second(work, 0x80, 0x9A5Bu);
    go = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0) << "transfers of the two threads mixed on the shell";
    EXPECT_EQ(module.IsRunning(), 1);
}

}  // namespace
