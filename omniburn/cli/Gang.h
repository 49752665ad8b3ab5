#pragma once
// A gang: one command on several boards at once. Each board gets an
// omniburn-cli process of its own (the same command line with --board N),
// so that each has its own host and plug-in, and a board that fails, hangs
// in a plug-in or is unplugged cannot disturb the others. Their lines come
// out prefixed "board N: ", their records go to the workspace's records
// file side by side, and a summary "3 passed, 1 failed" closes the output.
//
// A member past the gang's time limit is stopped (SIGKILL, which also ends
// one that was stopped with SIGSTOP) and reported "timed out"; one that a
// signal ends gets its failure line and its JSON object from the gang, and
// its record: the running row it wrote (it names it on standard error as
// it begins) marked interrupted, or one the gang writes when it died
// before it wrote any.

#include <chrono>
#include <string>
#include <vector>

#include "omniburn/cli/CommandOutput.h"
#include "omniburn/core/recorder/OperationRecorder.h"

class CliView;

struct GangRequest {
    std::vector<std::string> arguments;  // the command line, program name first
    std::string command;  // its name, as --json gives it
    std::vector<int> boards;
    std::chrono::milliseconds timeout{600000};  // per board, from its start
    // For the record of a member that ends without finishing its own: the
    // operation's name (null: the command keeps no records), its failure
    // status, the records file, the product and the record's tags.
    const char* operation = nullptr;
    std::string failureStatus;
    std::string recordsFile;
    std::string product;
    RecordTags tags;
};

// The gang's output: exit 0 only when every board passed, otherwise the
// highest class of the boards that failed, or 6 when none failed but a
// record waits; with --json the yield holds every board's own object under
// "boards".
CommandOutput RunGang(const GangRequest& request, CliView& view);

// The command line of board `board`'s member: every --board value replaced
// by it, and marked as a gang's member.
std::vector<std::string> KVGangMemberArguments(const std::vector<std::string>& arguments, int board);
