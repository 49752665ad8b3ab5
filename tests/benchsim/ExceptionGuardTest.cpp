// Exceptions inside the bench (a chip model's, no memory) end no program:
// its exports and module calls answer as failures, and the log says why.
// The exports are built into this program, where the echo chip is known.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/KVBoardLibrary.h"
#include "tests/benchsim/BenchTestSupport.h"

extern "C" IKVBridgeBoard* ConnectBridgeBoard(int index);
extern "C" int DisconnectBridgeBoard(IKVBridgeBoard* board);

namespace {

using ::testing::HasSubstr;

class BenchExceptions : public BenchTest {};

TEST_F(BenchExceptions, AChipThatCannotBeMadeGivesNoBoard) {
    WriteBench("[Board0]\nChip=echo\nThrow=create\n");
    EXPECT_EQ(ConnectBridgeBoard(0), nullptr);
    EXPECT_THAT(BenchLog(), HasSubstr("ConnectBridgeBoard failed with std::bad_alloc"));
}

TEST_F(BenchExceptions, AChipThatThrowsFailsTheCallAndTheBoardGoesOn) {
    WriteBench("[Board0]\nChip=echo\nThrow=start\n");
    IKVBridgeBoard* board = ConnectBridgeBoard(0);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetI2CModule()->I2CGetByteData(0, 0x2A, 0), KV_BB_UNKNOWN_ERROR);
    EXPECT_THAT(BenchLog(), HasSubstr("board 0: I2CGetByteData failed with the echo chip broke; it answers "
                                      "KV_BB_UNKNOWN_ERROR"));
    // The call let go of the board's lock: the next ones are served.
    EXPECT_EQ(board->GetGPIOModule()->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
    EXPECT_EQ(DisconnectBridgeBoard(board), 1);
}

}  // namespace
