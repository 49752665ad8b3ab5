// libDroidpipe.so exports its board classes: a program linked against the
// library (and nothing else of Droidpipe) drives a virtual device with them.
#include <gtest/gtest.h>

#include "tests/droidpipe/VirtualAndroid.h"

namespace {

class LinkedProgram : public VirtualAndroidTest {};

TEST_F(LinkedProgram, DrivesADeviceThroughTheExportedClasses) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    const vandroid::CommandResult run =
        vandroid::RunProgram({OMNIBURN_TEST_BIN_DIR "/droidpipe-linked", Device().Serial()}, std::chrono::seconds(30));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "write 0\nread 0x5a\ncommand 0\nresult linked\r\ncache 0 CACHE_DISABLE\n");
}

}  // namespace
