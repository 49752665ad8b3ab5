// The libFuzzer entry of one target, chosen when built (OMNIBURN_FUZZ_TARGET).
#include <cstdlib>

#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SFuzzTarget* target = FindFuzzTarget(OMNIBURN_FUZZ_TARGET);
    if (!target) std::abort();
    return target->run(data, size);
}
