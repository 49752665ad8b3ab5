// The message of a switch that did not find the chip, also when the bus is
// full of other devices.
#include "plugins/livemend/ScannedAddresses.h"

#include <gtest/gtest.h>

namespace {

using livemend::ScannedAddressMessage;

TEST(LivemendScannedAddresses, ListsEveryAddressSeen) {
    EXPECT_EQ(ScannedAddressMessage({}), "Scanned Address:");
    EXPECT_EQ(ScannedAddressMessage({0x10, 0x11}), "Scanned Address:0x10 0x11 ");
    EXPECT_EQ(ScannedAddressMessage({0x7F, 0x01}), "Scanned Address:0x7F 0x01 ");
}

TEST(LivemendScannedAddresses, AListTooLongEndsWithDotsAfterTheLastWholeEntry) {
    std::vector<uint8_t> all;
    for (uint8_t a = 1; a < 128; ++a) all.push_back(a);
    const std::string message = ScannedAddressMessage(all);
    EXPECT_LE(message.size(), 255u);
    // 16 + 47 entries of 5 + "..." = 254; one more entry would not fit.
    EXPECT_EQ(message.size(), 254u);
    EXPECT_EQ(message.substr(0, 26), "Scanned Address:0x01 0x02 ");
    EXPECT_EQ(message.substr(message.size() - 8), "0x2F ...");
}

TEST(LivemendScannedAddresses, AListThatJustFitsHasNoDots) {
    // 16 + 47 * 5 = 251 characters: complete, nothing left out.
    std::vector<uint8_t> seen;
    for (uint8_t a = 1; a <= 47; ++a) seen.push_back(a);
    EXPECT_EQ(ScannedAddressMessage(seen).size(), 251u);
    EXPECT_EQ(ScannedAddressMessage(seen).back(), ' ');
    // One more would need 256: cut, with the dots.
    seen.push_back(48);
    EXPECT_EQ(ScannedAddressMessage(seen).substr(251), "...");
}

}  // namespace
