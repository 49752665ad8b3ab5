#pragma once
// A process told apart from any later one that reuses its id: the id and
// the moment the kernel started it (/proc/PID/stat).

#include <cstdint>

namespace droidpipe {

struct SProcessIdentity {
    int32_t pid = 0;
    uint64_t startTime = 0;  // clock ticks after boot
};

SProcessIdentity ThisProcess();
// The process runs (a zombie does not count) and is the one that started then.
bool IsAlive(const SProcessIdentity& process);

}  // namespace droidpipe
