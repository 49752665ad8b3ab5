#include "omniburn/cli/CliCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "omniburn/cli/CliNumbers.h"
#include "omniburn/cli/CliView.h"
#include "omniburn/core/BridgeConnection.h"
#include "omniburn/core/ChipIdCheck.h"
#include "omniburn/core/ProgramFile.h"
#include "omniburn/core/ProgramFileConvert.h"
#include "omniburn/core/ProgramFileLoading.h"
#include "omniburn/core/ProgramFileProblem.h"
#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/Workspace.h"
#include "shared/Hublane.h"
#include "shared/TextConvert.h"

namespace fs = std::filesystem;

namespace {

// One host on the chosen workspace, with the board it was given.
class Session {
public:
    // False (after a note) when the workspace named on the command line is no folder.
    bool Open(const CliOptions& options) {
        std::wstring folder = KVDefaultWorkspaceFolder();
        if (!options.workspace.empty()) {
            std::error_code error;
            if (!fs::is_directory(options.workspace, error)) {
                view.Note("workspace folder '" + options.workspace + "' does not exist");
                return false;
            }
            std::string absolute = fs::absolute(options.workspace, error).lexically_normal().string();
            while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
            folder = KVToWide(absolute);
        }
        host = std::make_unique<ProgrammingHost>(view);
        if (options.noCheckId) host->SetCheckId(0);
        host->Initialize(folder);
        return true;
    }

    // Index of the product, or -1 (after a note) when the workspace has none of that name.
    int FindProduct(const std::string& name) {
        const auto& products = host->Products();
        const auto it = std::find(products.begin(), products.end(), KVToWide(name));
        if (it == products.end()) {
            view.Note("unknown product '" + name + "' (see 'omniburn-cli products')");
            return -1;
        }
        return static_cast<int>(it - products.begin());
    }

    void Connect(int board) {
        if (!connection.Connect(board)) view.Note("bridge board " + std::to_string(board) + " is not connected");
        host->SetBridgeBoard(connection.Board());
    }

    // The status line alone on its line; nothing when the command showed none.
    void PrintStatus() {
        view.ClearProgress();
        if (view.HasStatus()) view.PrintLine(view.Status());
    }

    CliView view;
    // Declared before the host so that the plug-in is gone before its board.
    BridgeConnection connection;
    std::unique_ptr<ProgrammingHost> host;
};

struct ChipCommandInfo {
    const char* name;
    bool (ProgrammingHost::*run)();
    bool needsFile;
};

ChipCommandInfo Info(ChipCommand command) {
    switch (command) {
    case ChipCommand::ReadId: return {"Read ID", &ProgrammingHost::ReadId, false};
    case ChipCommand::BlankCheck: return {"Blank Check", &ProgrammingHost::BlankCheck, false};
    case ChipCommand::Erase: return {"Erase", &ProgrammingHost::Erase, false};
    case ChipCommand::Program: return {"Program", &ProgrammingHost::Program, true};
    case ChipCommand::Verify: return {"Verify", &ProgrammingHost::Verify, true};
    case ChipCommand::Read: return {"Read", &ProgrammingHost::Read, false};
    case ChipCommand::Dump: return {"Dump", &ProgrammingHost::Dump, false};
    }
    return {"", nullptr, false};
}

// Loads the file through the host's own Load command.
bool LoadFile(Session& session, const std::string& path) {
    session.view.AnswerOpen(path);
    session.host->LoadFile();
    if (session.host->FileLoaded()) return true;
    session.PrintStatus();
    return false;
}

std::string MaskText(const uint8_t* mask) {
    std::string text;
    for (int i = 0; i < 256; ++i) {
        if (!mask[i]) continue;
        int last = i;
        while (last + 1 < 256 && mask[last + 1]) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(i);
        if (last > i) text += "-" + std::to_string(last);
        i = last;
    }
    return text.empty() ? "none" : text;
}

}  // namespace

int RunProducts(const CliOptions& options) {
    Session session;
    if (!session.Open(options)) return CLI_EXIT_USAGE;
    for (const std::wstring& name : session.host->Products()) session.view.PrintLine(KVToNarrow(name));
    return CLI_EXIT_SUCCESS;
}

int RunBoards(const CliOptions&) {
    CliView view;
    const std::vector<std::string> boards = BridgeConnection::ListBoards();
    for (size_t i = 0; i < boards.size(); ++i) view.PrintLine(std::to_string(i) + "\t" + boards[i]);
    return CLI_EXIT_SUCCESS;
}

int RunDetect(const CliOptions& options) {
    Session session;
    if (!session.Open(options)) return CLI_EXIT_USAGE;
    session.Connect(options.board);
    session.host->AutoDetect();
    session.PrintStatus();
    const int selected = session.host->SelectedProduct();
    if (selected < 0) return CLI_EXIT_FAILURE;
    session.view.PrintLine(KVToNarrow(session.host->Products()[selected]));
    return CLI_EXIT_SUCCESS;
}

int RunChipCommand(ChipCommand command, const CliOptions& options) {
    const ChipCommandInfo info = Info(command);
    Session session;
    if (!session.Open(options)) return CLI_EXIT_USAGE;
    const int product = session.FindProduct(options.product);
    if (product < 0) return CLI_EXIT_USAGE;
    session.Connect(options.board);
    session.host->SelectProduct(product);
    if (!session.host->PluginLoaded()) return CLI_EXIT_FAILURE;
    if (info.needsFile && !LoadFile(session, options.file)) return CLI_EXIT_FAILURE;
    session.view.AnswerSave(options.output);
    if (!(session.host.get()->*info.run)()) {
        session.view.Note(std::string(info.name) + " is not offered by product '" + options.product + "'");
        return CLI_EXIT_FAILURE;
    }
    session.host->WaitUntilIdle();
    session.PrintStatus();
    if (command == ChipCommand::ReadId && !session.host->ChipId().empty())
        session.view.PrintLine(KVToNarrow(session.host->ChipId()));
    return session.host->LastResult() == 0 ? CLI_EXIT_SUCCESS : CLI_EXIT_FAILURE;
}

int RunInfo(const CliOptions& options) {
    Session session;
    if (!session.Open(options)) return CLI_EXIT_USAGE;
    if (!LoadFile(session, options.file)) return CLI_EXIT_FAILURE;
    ProgramFile* file = session.host->GetProgramFile();
    uint8_t idInfo[512] = {};
    PF_GetIdInfo(file, idInfo);
    CliView& out = session.view;
    out.PrintLine(std::string("Format: ") + KVProgramFileFormatName(KVProgramFileFormat(options.file)));
    out.PrintLine("Chip ID: " + KVToNarrow(KVToWide(KVFileIdText(idInfo))));
    out.PrintLine("ID mask: " + MaskText(idInfo + 256));
    const int count = PF_GetBlockCount(file);
    out.PrintLine("Blocks: " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
        const __SKVProgramBlock* block = PF_GetBlock(file, i);
        char line[128];
        std::snprintf(line, sizeof line, "Block %d: name \"%.32s\" start 0x%08X length 0x%08X (%u)", i, block->name,
                      block->start, block->length, block->length);
        out.PrintLine(line);
    }
    out.PrintLine(std::string("Modified: ") + (PF_IsModified(file) ? "yes" : "no"));
    session.PrintStatus();
    return CLI_EXIT_SUCCESS;
}

namespace {

// A number option of convert that only one output format takes: false after
// a usage note when it is given for another format or out of [low, high].
bool FormatOption(CliView& view, const std::string& text, const char* name, bool formatTakesIt, const char* format,
                  unsigned long low, unsigned long high, const char* range, unsigned long& value) {
    if (!formatTakesIt) {
        view.Note(std::string(name) + " applies to a " + format + " output only");
        return false;
    }
    if (KVParseCliNumber(text, low, high, value)) return true;
    view.Note(std::string(name) + " '" + text + "' is not a number from " + range + " (hexadecimal with 0x, or decimal)");
    return false;
}

}  // namespace

int RunConvert(const CliOptions& options) {
    CliView view;
    ConvertOptions convert;
    const ProgramFileFormat target = KVProgramFileFormat(options.output);
    unsigned long value = 0;
    if (!options.fill.empty()) {
        if (!FormatOption(view, options.fill, "--fill", target == ProgramFileFormat::Bin, ".bin", 0, 0xFF,
                          "0x00 to 0xff", value))
            return CLI_EXIT_USAGE;
        convert.fill = uint8_t(value);
    }
    if (!options.recordSize.empty()) {
        if (!FormatOption(view, options.recordSize, "--record-size", target == ProgramFileFormat::Hex, ".hex", 1, 255,
                          "1 to 255", value))
            return CLI_EXIT_USAGE;
        convert.recordSize = unsigned(value);
    }

    const ConvertOutcome outcome = KVConvertProgramFile(options.file, options.output, convert);
    auto message = [&](const std::wstring& text) { view.ShowMessage(KVWithProgramFileProblem(text), MessageIcon::None); };
    const std::string code = PF_ResultName(outcome.result);
    if (!outcome.loaded) {
        message(L"Load file failed");
        view.PrintLine("Load file failed (" + code + ")");
        return CLI_EXIT_FAILURE;
    }
    if (outcome.result != 0) {
        message(L"Save rom file failed");
        view.PrintLine("Convert failed (" + code + ")");
        return CLI_EXIT_FAILURE;
    }
    for (const std::string& note : outcome.notes) view.Note(note);
    view.PrintLine("Convert successfully");
    return CLI_EXIT_SUCCESS;
}
