#pragma once
// The commands of omniburn-cli, each run on its own programming host and
// the view of the run. Each says what it came to (CommandOutput): the exit
// status by class (ExitClass.h), and what --json reports.

#include <string>

#include "omniburn/cli/BoardSelection.h"
#include "omniburn/cli/CommandOutput.h"

class CliView;

struct CliOptions {
    std::string workspace;  // empty: the window's own start-up workspace
    std::string boardText = "0";
    BoardSelection boards;  // parsed from boardText
    int board = 0;          // the one board a command that is no gang connects
    bool noCheckId = false;
    bool dryRun = false;
    std::string product;
    std::string file;
    std::string output;
    std::string fill;        // convert to .bin
    std::string recordSize;  // convert to .hex
    // What the records of chip commands are tagged with; the operator's
    // default is the login name.
    std::string lot;
    std::string workOrder;
    std::string operatorName;
    double timeoutSeconds = 600;  // a gang's limit per board
};

enum class ChipCommand { ReadId, BlankCheck, Erase, Program, Verify, Read, Dump };

class BridgeConnection;
// The note for a connect that opened no board, with the board library's reason.
std::string KVBoardNotConnected(int board, const BridgeConnection& connection);

// The workspace folder the options name (without -w the window's own,
// KVStartupWorkspaceFolder); false after a note when -w names no folder.
bool KVCliWorkspace(const CliOptions& options, CliView& view, std::wstring& folder);

// "Load file failed (KV_PF_INVALID_FILE): path/of/the/file": a failed
// load's or save's status line names its file, as a terminal can show it.
std::string KVNamingTheFile(const std::string& status, const std::string& path);

// The operation's name as records and statuses give it ("Blank Check"), and
// its failure status ("Blank check failed (%s)").
const char* KVChipCommandName(ChipCommand command);
std::string KVChipCommandFailure(ChipCommand command, int result);

CommandOutput RunProducts(const CliOptions& options, CliView& view);
CommandOutput RunBoards(const CliOptions& options, CliView& view);
CommandOutput RunDetect(const CliOptions& options, CliView& view);
CommandOutput RunChipCommand(ChipCommand command, const CliOptions& options, CliView& view);
CommandOutput RunConvert(const CliOptions& options, CliView& view);
