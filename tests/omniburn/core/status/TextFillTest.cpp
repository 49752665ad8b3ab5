/*
 * Checks that each %s takes the next value in order, and that inserted text, places left without a
 * value and a lone percent sign stay as they are.
 */
#include "omniburn/core/status/TextFill.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFill, FillsPlacesLeftToRight) {
    EXPECT_EQ(KVFill(L"Program failed (%s)", {L"KV_MP_PROGRAM_FAILED"}), L"Program failed (KV_MP_PROGRAM_FAILED)");
    EXPECT_EQ(KVFill(L"File ID = %s, Device ID = %s", {L"A", L"B"}), L"File ID = A, Device ID = B");
    EXPECT_EQ(KVFill(L"(%s)", {L"%s"}), L"(%s)") << "inserted text is not filled again";
    EXPECT_EQ(KVFill(L"%s and %s", {L"one"}), L"one and %s");
    EXPECT_EQ(KVFill(L"100%", {L"x"}), L"100%");
}

}  // namespace
