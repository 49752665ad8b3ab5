#include "omniburn/cli/CliCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "omniburn/cli/CliView.h"
#include "omniburn/core/board/BridgeConnection.h"
#include "omniburn/core/runner/ChipIdCheck.h"
#include "omniburn/core/image/ImagePlan.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileConvert.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/catalogue/Workspace.h"
#include "shared/Hublane.h"
#include "shared/KVVerifyDifference.h"
#include "shared/common/NumberText.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/common/PackedVersion.h"
#include "shared/common/TextConvert.h"
#include "shared/common/VisibleText.h"

namespace fs = std::filesystem;

namespace {

// One host on the chosen workspace, with the board it was given.
class Session {
public:
    explicit Session(CliView& view) : view(view) {}

    // False (after a note) when the workspace named on the command line is no folder.
    bool Open(const CliOptions& options) {
        std::wstring folder;
        if (!KVCliWorkspace(options, view, folder)) return false;
        host = std::make_unique<ProgrammingHost>(view);
        host->SetFrontEnd("cli");
        host->SetRecordTags({options.lot, options.workOrder,
                             options.operatorName.empty() ? KVLoginName() : options.operatorName});
        if (options.noCheckId) host->SetCheckId(0);
        // Every operation runs here, to its end: a one-shot command needs no worker.
        host->Initialize(folder, HostWorker::None);
        return true;
    }

    // Index of the product, or -1 (after a note) when the workspace has none of that name.
    // The name as the file has it, or as `products` shows it (bytes that are
    // no UTF-8 as \xNN), so that a listed name can be given as it is listed.
    int FindProduct(const std::string& name) {
        const auto& products = host->Products();
        auto it = std::find(products.begin(), products.end(), KVToWide(name));
        if (it == products.end())
            it = std::find_if(products.begin(), products.end(),
                              [&](const std::wstring& product) { return KVVisibleText(KVToNarrow(product)) == name; });
        if (it == products.end()) {
            view.Note("unknown product '" + name + "' (see 'omniburn-cli products')");
            return -1;
        }
        return static_cast<int>(it - products.begin());
    }

    // With -v: the plug-in the selected product loaded.
    void TellPlugin(const std::string& product) {
        if (!view.Verbose() || !host->PluginLoaded()) return;
        const __SKVProgramInfo* info = host->Plugin().Program()->GetLibraryInfo();
        if (!info) return;
        view.Detail("product " + product + ": plug-in " + std::string(info->name ? info->name : "?") + " " +
                    KVVersionText(info->version));
    }

    // False, after a note with the board library's reason, when no board opened.
    bool Connect(int board) {
        const bool connected = connection.Connect(board) != nullptr;
        if (!connected) view.Note(KVBoardNotConnected(board, connection));
        else view.Detail("board " + std::to_string(board) + ": " + connection.Description());
        host->SetBridgeBoard(connection.Board());
        host->SetBoardIdentity(board, connection.Description(), connection.Label().path,
                               connected ? (connection.Label().simulated ? 1 : 0) : -1);
        return connected;
    }

    // The status line alone on its line.
    void PrintStatus(const std::string& status) {
        view.ClearProgress();
        view.PrintLine(status);
    }

    // The output of the operation that ran: its status, result, class and record.
    CommandOutput Ended(const OperationOutcome& outcome) {
        CommandOutput output;
        output.outcome = outcome;
        output.status = outcome.status;
        output.result = outcome.result;
        output.exitClass = KVExitClassOf(outcome.result, outcome.identityStage);
        if (output.exitClass == CLI_EXIT_SUCCESS && !outcome.recordError.empty()) output.exitClass = CLI_EXIT_RECORDS;
        return output;
    }

    CliView& view;
    // Declared before the host so that the plug-in is gone before its board.
    BridgeConnection connection;
    std::unique_ptr<ProgrammingHost> host;
};

struct ChipCommandInfo {
    const char* name;
    const wchar_t* failure;
    HostOperation operation;
    bool needsFile;
};

ChipCommandInfo Info(ChipCommand command) {
    switch (command) {
    case ChipCommand::ReadId: return {"Read ID", L"Read ID failed (%s)", HostOperation::ReadId, false};
    case ChipCommand::BlankCheck: return {"Blank Check", L"Blank check failed (%s)", HostOperation::BlankCheck, false};
    case ChipCommand::Erase: return {"Erase", L"Erase failed (%s)", HostOperation::Erase, false};
    case ChipCommand::Program: return {"Program", L"Program failed (%s)", HostOperation::Program, true};
    case ChipCommand::Verify: return {"Verify", L"Verify failed (%s)", HostOperation::Verify, true};
    case ChipCommand::Read: return {"Read", L"Read failed (%s)", HostOperation::Read, false};
    case ChipCommand::Dump: return {"Dump", L"Dump failed (%s)", HostOperation::Dump, false};
    }
    return {"", L"", HostOperation::ReadId, false};
}

std::wstring FailureText(const wchar_t* format, int result) {
    std::wstring text = format;
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos) text.replace(at, 2, KVToWide(KVResultName(result)));
    return text;
}

// Loads the file through the host's own Load command; its outcome, whose
// status line, naming the file, is printed when the load failed.
LoadOutcome LoadFile(Session& session, const std::string& path) {
    LoadOutcome loaded = session.host->Load(KVToWide(path)).value_or(LoadOutcome{KV_PF_LOAD_FAILED, "Load file failed"});
    if (loaded.result == 0) return loaded;
    loaded.status = KVNamingTheFile(loaded.status, path);
    session.PrintStatus(loaded.status);
    return loaded;
}

CommandOutput FileFailed(const LoadOutcome& loaded) {
    CommandOutput output;
    output.exitClass = CLI_EXIT_FILE;
    output.status = loaded.status;
    output.result = loaded.result;
    return output;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

KVJson PlanJson(const std::vector<PlannedWrite>& plan) {
    KVJson writes = KVJson::array();
    for (const PlannedWrite& w : plan)
        writes.push_back({{"block", w.block}, {"blocks", w.blocks}, {"name", w.name}, {"start", w.start},
                          {"length", w.length}, {"regions", w.regions}});
    return writes;
}

KVJson RegionsJson(const std::vector<ReadRegion>& regions) {
    KVJson list = KVJson::array();
    for (const ReadRegion& r : regions)
        list.push_back({{"name", r.name}, {"start", r.start}, {"length", r.bytes.size()}, {"bytes", Hex(r.bytes)}});
    return list;
}

KVJson TextOrNull(const std::string& text) { return text.empty() ? KVJson() : KVJson(text); }

}  // namespace

std::string KVBoardNotConnected(int board, const BridgeConnection& connection) {
    // The reason may carry what a device said of itself (an adb serial): no
    // control character of it reaches the terminal.
    std::string reason = connection.LastError();
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return "bridge board " + std::to_string(board) + " is not connected: " + reason;
}

bool KVCliWorkspace(const CliOptions& options, CliView& view, std::wstring& folder) {
    // The window's own start-up workspace: Workspace1 of its Properties list.
    folder = KVStartupWorkspaceFolder();
    if (options.workspace.empty()) return true;
    std::error_code error;
    if (!fs::is_directory(options.workspace, error)) {
        view.Note("workspace folder '" + options.workspace + "' does not exist");
        return false;
    }
    std::string absolute = fs::absolute(options.workspace, error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    folder = KVToWide(absolute);
    return true;
}

std::string KVNamingTheFile(const std::string& status, const std::string& path) {
    return status + ": " + KVVisibleText(path);
}

const char* KVChipCommandName(ChipCommand command) { return Info(command).name; }

std::string KVChipCommandFailure(ChipCommand command, int result) {
    return KVToNarrow(FailureText(Info(command).failure, result));
}

CommandOutput RunProducts(const CliOptions& options, CliView& view) {
    Session session(view);
    if (!session.Open(options)) return KVExitWith(CLI_EXIT_USAGE);
    CommandOutput output;
    output.yield["products"] = KVJson::array();
    for (const std::wstring& name : session.host->Products()) {
        // Shown as the terminal shows it in JSON too: a name that is no UTF-8 stays usable.
        view.PrintLine(KVToNarrow(name));
        output.yield["products"].push_back(KVVisibleText(KVToNarrow(name)));
    }
    return output;
}

CommandOutput RunBoards(const CliOptions&, CliView& view) {
    CommandOutput output;
    output.yield["boards"] = KVJson::array();
    output.yield["problems"] = KVJson::array();
    const BoardListing listing = BridgeConnection::ListBoards();
    for (size_t i = 0; i < listing.lines.size(); ++i) {
        view.PrintLine(std::to_string(i) + "\t" + listing.lines[i]);
        const BoardLabel label = KVBoardLabelOfListing(listing.lines[i]);
        output.yield["boards"].push_back(
            {{"index", i}, {"description", listing.lines[i]}, {"device", label.path}, {"simulated", label.simulated}});
    }
    // A list that may lack boards (no adb server, refused settings) is no success.
    for (const std::string& problem : listing.problems) {
        view.Note(problem);
        output.yield["problems"].push_back(problem);
    }
    if (!listing.problems.empty()) output.exitClass = CLI_EXIT_BOARD;
    return output;
}

CommandOutput RunDetect(const CliOptions& options, CliView& view) {
    Session session(view);
    if (!session.Open(options)) return KVExitWith(CLI_EXIT_USAGE);
    // Without a board every plug-in would answer no ID: nothing runs, the
    // attempt is recorded, and the status names the board's code as the
    // other chip commands do.
    const bool connected = session.Connect(options.board);
    const OperationOutcome outcome =
        connected ? session.host->Run(HostOperation::Detect).value_or(OperationOutcome{})
                  : session.host->RecordNotStarted("Detect", KV_BB_DEVICE_OPEN_FAILED,
                                                   FailureText(L"Detect ID failed (%s)", KV_BB_DEVICE_OPEN_FAILED));
    session.PrintStatus(outcome.status);
    CommandOutput output = session.Ended(outcome);
    if (!connected) output.exitClass = CLI_EXIT_BOARD;
    const int selected = session.host->SelectedProduct();
    output.yield["product"] = selected >= 0 ? KVJson(KVToNarrow(session.host->Products()[selected])) : KVJson();
    output.yield["chip_id"] = TextOrNull(output.outcome->chipId);
    if (selected >= 0) view.PrintLine(KVToNarrow(session.host->Products()[selected]));
    return output;
}

CommandOutput RunChipCommand(ChipCommand command, const CliOptions& options, CliView& view) {
    const ChipCommandInfo info = Info(command);
    const bool dryRun = options.dryRun && command == ChipCommand::Program;
    Session session(view);
    if (!session.Open(options)) return KVExitWith(CLI_EXIT_USAGE);
    const int product = session.FindProduct(options.product);
    if (product < 0) return KVExitWith(CLI_EXIT_USAGE);
    const bool connected = session.Connect(options.board);
    session.host->SelectProduct(product);
    session.TellPlugin(options.product);
    if (!session.host->PluginLoaded()) return KVExitWith(CLI_EXIT_USAGE);
    if (!connected) {
        // Nothing can run without the board; the attempt is recorded all the same.
        const char* name = dryRun ? "Dry Run" : info.name;
        const OperationOutcome outcome = session.host->RecordNotStarted(
            name, KV_BB_DEVICE_OPEN_FAILED,
            FailureText(dryRun ? L"Dry run failed (%s)" : info.failure, KV_BB_DEVICE_OPEN_FAILED));
        session.PrintStatus(outcome.status);
        CommandOutput output = session.Ended(outcome);
        output.exitClass = CLI_EXIT_BOARD;
        return output;
    }
    if (info.needsFile) {
        const LoadOutcome loaded = LoadFile(session, options.file);
        if (loaded.result != 0) return FileFailed(loaded);
    }
    // The operation runs here, to its end; the view shows its time on a terminal meanwhile.
    const std::optional<OperationOutcome> ran =
        session.host->Run(dryRun ? HostOperation::DryRun : info.operation, KVToWide(options.output));
    if (!ran) {
        session.view.Note(std::string(info.name) + " is not offered by product '" + options.product + "'");
        CommandOutput refused = KVExitWith(CLI_EXIT_USAGE);
        refused.result = KV_BB_NOT_IMPLEMENTED;
        return refused;
    }
    const OperationOutcome& outcome = *ran;
    CommandOutput output = session.Ended(outcome);
    if (dryRun) {
        for (const PlannedWrite& write : outcome.plan) view.PrintLine(KVPlannedWriteText(write));
        output.yield["dry_run"] = true;
        output.yield["plan"] = PlanJson(outcome.plan);
    }
    // A numbered chip's serial: the one written, found, or (dry run) that would be.
    if (outcome.serial >= 0) view.PrintLine((dryRun ? "would write serial " : "serial ") + outcome.serialText);
    session.PrintStatus(outcome.status);
    if (command == ChipCommand::ReadId && !session.host->ChipId().empty())
        session.view.PrintLine(KVToNarrow(session.host->ChipId()));
    output.yield["chip_id"] = TextOrNull(outcome.chipId);
    if (info.needsFile) {
        output.yield["file"] = outcome.filePath;
        output.yield["file_sha256"] = outcome.fileSha256;
        output.yield["serial"] = outcome.serial >= 0 ? KVJson(outcome.serial) : KVJson();
        output.yield["serial_text"] = TextOrNull(outcome.serialText);
        // Where a Verify (or Program's own verify) found the chip other than the image.
        KVVerifyDifference d;
        bool found = false;
        for (const std::string& message : outcome.messages)
            if ((found = KVFindVerifyDifference(message, d))) break;
        output.yield["verify_difference"] = found ? KVJson{{"address", d.address},
                                                           {"expected", d.expected},
                                                           {"found", d.found},
                                                           {"differing_bytes", d.differing}}
                                                  : KVJson();
    }
    if (command == ChipCommand::Read) output.yield["regions"] = RegionsJson(outcome.regions);
    if (command == ChipCommand::Dump) output.yield["output"] = options.output;
    return output;
}

namespace {

// A number option of convert that only one output format takes: false after
// a usage note when it is given for another format or out of [low, high].
bool FormatOption(CliView& view, const std::string& text, const char* name, bool formatTakesIt, const char* format,
                  uint64_t low, uint64_t high, const char* range, uint64_t& value) {
    if (!formatTakesIt) {
        view.Note(std::string(name) + " applies to a " + format + " output only");
        return false;
    }
    if (KVParseNumber(text, high, value) && value >= low) return true;
    view.Note(std::string(name) + " '" + text + "' is not a number from " + range + " (hexadecimal with 0x, or decimal)");
    return false;
}

}  // namespace

CommandOutput RunConvert(const CliOptions& options, CliView& view) {
    ConvertOptions convert;
    const ProgramFileFormat target = KVProgramFileFormat(options.output);
    uint64_t value = 0;
    if (!options.fill.empty()) {
        if (!FormatOption(view, options.fill, "--fill", target == ProgramFileFormat::Bin, ".bin", 0, 0xFF,
                          "0x00 to 0xff", value))
            return KVExitWith(CLI_EXIT_USAGE);
        convert.fill = uint8_t(value);
    }
    if (!options.recordSize.empty()) {
        if (!FormatOption(view, options.recordSize, "--record-size", target == ProgramFileFormat::Hex, ".hex", 1, 255,
                          "1 to 255", value))
            return KVExitWith(CLI_EXIT_USAGE);
        convert.recordSize = unsigned(value);
    }

    const ConvertOutcome outcome = KVConvertProgramFile(options.file, options.output, convert);
    CommandOutput output;
    output.result = outcome.result;
    output.yield["output"] = options.output;
    const std::string code = PF_ResultName(outcome.result);
    if (!outcome.loaded || outcome.result != 0) {
        view.ShowMessage(KVWithProgramFileProblem(outcome.loaded ? L"Save rom file failed" : L"Load file failed"),
                         MessageIcon::None);
        output.status = KVNamingTheFile((outcome.loaded ? "Convert failed (" : "Load file failed (") + code + ")",
                                        outcome.loaded ? options.output : options.file);
        output.exitClass = CLI_EXIT_FILE;
    } else {
        for (const std::string& note : outcome.notes) view.Note(note);
        output.status = "Convert successfully";
    }
    view.PrintLine(output.status);
    return output;
}
