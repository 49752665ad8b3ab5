// Linked into every test program: Droidpipe's shared objects (device locks,
// connection counts, the default-serial area) go to a folder of the build
// tree, never the computer's /dev/shm, unless the environment names one.
// Set before main, before any test can reach Droidpipe; the programs a test
// starts (omniburn-cli, droidpipe-peer) inherit it.
#include <stdlib.h>

namespace {

const int kShared = setenv("DROIDPIPE_SHM_DIR", OMNIBURN_TEST_BIN_DIR "/shm", 0);

}  // namespace
