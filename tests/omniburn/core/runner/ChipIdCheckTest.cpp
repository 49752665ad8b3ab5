/*
 * Checks how a file's chip ID is compared with the ID a device reports, and how both are cut to
 * their fields. One 512-byte buffer holds the file's ID in its first half and a mask in its
 * second; a position is compared only where its mask byte is set. The cases fill both halves and
 * expect 0 or KV_MP_ID_MISMATCH.
 */
#include "omniburn/core/runner/ChipIdCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/KVResult.h"
#include "tests/support/CaseName.h"

namespace {

struct Case {
    const char* what;
    std::string fileId;
    std::vector<size_t> masked;
    std::string deviceId;
    int expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ChipIdCheck : public ::testing::TestWithParam<Case> {};

TEST_P(ChipIdCheck, ComparesOnlyMaskedCharacters) {
    const Case& c = GetParam();
    uint8_t idInfo[512] = {};
    // Cut to 256 so that a long ID cannot run into the mask; a shorter one leaves zeros behind it,
    // which is why two texts that have both ended compare equal.
    std::memcpy(idInfo, c.fileId.data(), std::min<size_t>(c.fileId.size(), 256));
    for (size_t i : c.masked) idInfo[256 + i] = 0xFF;
    EXPECT_EQ(KVCompareChipId(idInfo, c.deviceId), c.expected);
}

const std::string k300(300, 'A');

INSTANTIATE_TEST_SUITE_P(Cases, ChipIdCheck, ::testing::Values(
    Case{"an all zero mask compares nothing", "ABCD", {}, "WXYZ", 0},
    Case{"only character 3 is compared", "ABCD", {3}, "XYZD", 0},
    Case{"a difference at character 3", "ABCD", {3}, "ABCE", KV_MP_ID_MISMATCH},
    Case{"past the end of the device text is 0", "ABCD", {2}, "AB", KV_MP_ID_MISMATCH},
    Case{"past the end of both texts", "AB", {5}, "AB", 0},
    Case{"every character", "0x4631", {0, 1, 2, 3, 4, 5}, "0x4631", 0},
    Case{"a longer device ID under a shorter mask", "0x4631", {0, 1, 2, 3, 4, 5}, "0x4631-B", 0},
    Case{"a device ID of 300 is compared on 255", std::string(256, 'A'), {254}, k300, 0},
    Case{"character 255 of a longer device ID counts as 0", std::string(256, 'A'), {255}, k300, KV_MP_ID_MISMATCH},
    Case{"an empty device ID", "ABCD", {0}, "", KV_MP_ID_MISMATCH}), CaseName());

TEST(ChipIdText, CutsBothIdsToTheirFields) {
    uint8_t idInfo[512] = {};
    // Fills the field without a closing zero, so its length must come from the field's size.
    std::memset(idInfo, 'F', 256);
    idInfo[256] = 'M';  // the mask's first byte follows the unterminated ID
    EXPECT_EQ(KVFileIdText(idInfo), std::string(256, 'F'));
    EXPECT_EQ(KVDeviceIdText(k300.c_str()), std::string(255, 'A'));
    EXPECT_EQ(KVDeviceIdText(nullptr), "");
}

}  // namespace
