#pragma once
// A gang: one command on several boards at once. Each board gets an
// omniburn-cli process of its own (the same command line with --board N),
// so that each has its own host and plug-in, and a board that fails, hangs
// in a plug-in or is unplugged cannot disturb the others. Their lines come
// out prefixed "board N: ", their records go to the workspace's records
// file side by side, and a summary "3 passed, 1 failed" closes the output.

#include <string>
#include <vector>

#include "omniburn/cli/CommandOutput.h"

class CliView;

struct GangRequest {
    std::vector<std::string> arguments;  // the command line, program name first
    std::vector<int> boards;
    // For the record of a member that ends without writing its own (killed
    // by a signal): the operation's name (null: the command keeps no
    // records), its failure status, the records file and the product.
    const char* operation = nullptr;
    std::string failureStatus;
    std::string recordsFile;
    std::string product;
};

// The gang's output: exit 0 only when every board passed, otherwise the
// highest class of any board; with --json the yield holds every board's own
// object under "boards".
CommandOutput RunGang(const GangRequest& request, CliView& view);

// The command line with every --board value replaced by `board`.
std::vector<std::string> KVGangMemberArguments(const std::vector<std::string>& arguments, int board,
                                               bool progressLines);
