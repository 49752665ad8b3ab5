// An exception inside an i2c-dev module call stays inside the library: the
// call answers KV_BB_UNKNOWN_ERROR and the library's log says why. Here the
// memory runs out for the log line of a frequency the bus does not run at.
#include <gtest/gtest.h>

#include "i2cdev/BoardState.h"
#include "i2cdev/I2cAdapter.h"
#include "i2cdev/I2cdevI2CModule.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TempDir.h"

namespace {

TEST(I2cdevGuard, NoMemoryFailsTheCallAndTheModuleGoesOn) {
    TempDir folder;
    i2cdev::CBoardState board("/dev/i2c-9", folder.File("i2cdev.log"));
    i2cdev::CI2cAdapter adapter;
    i2cdev::CI2cdevI2CModule module(board, adapter, 400);
    {
        CFailingAllocation noMemory;
        EXPECT_EQ(module.I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 100), KV_BB_UNKNOWN_ERROR);
        EXPECT_TRUE(noMemory.Failed());
    }
    const std::string log = TempDir::Read(folder.File("i2cdev.log"));
    EXPECT_NE(log.find("/dev/i2c-9: I2CSetFrequency failed with std::bad_alloc; it answers KV_BB_UNKNOWN_ERROR"),
              std::string::npos)
        << log;
    EXPECT_EQ(module.I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 100), KV_BB_FREQUENCY_NOT_SUPPORTED)
        << "the board's lock was let go";
    EXPECT_EQ(module.I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 400), KV_BB_SUCCESS);
}

}  // namespace
