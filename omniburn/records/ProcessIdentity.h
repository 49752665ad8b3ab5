#pragma once
// Which process wrote a running record, told apart from a later process
// that got the same id: the id with the process's start (the boot it ran
// in and its start time in clock ticks since that boot).

#include <cstdint>
#include <string>

struct ProcessIdentity {
    int64_t pid = 0;
    std::string start;  // "BOOT-ID:TICKS"; empty when the system does not say
};

ProcessIdentity KVThisProcess();

// True only when the process is known to be over on this machine: no such
// id, another process under it (another start), a zombie, or another boot.
// A process that exists but whose start cannot be read counts as running.
bool KVProcessGone(int64_t pid, const std::string& start);
