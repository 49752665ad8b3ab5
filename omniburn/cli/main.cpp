// omniburn-cli: the window's programming operations for scripts and
// production lines, on the same programming host.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "omniburn/cli/CliCommands.h"
#include "omniburn/cli/CliView.h"
#include "omniburn/cli/Gang.h"
#include "omniburn/cli/InfoCommand.h"
#include "omniburn/cli/RecordsCommand.h"
#include "omniburn/cli/RegisterCommands.h"
#include "omniburn/cli/SerialsCommand.h"
#include "omniburn/cli/StdoutBuffer.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/board/BridgeConnection.h"
#include "omniburn/core/recorder/RecordsFile.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/Hublane.h"
#include "shared/common/PackedVersion.h"

namespace {

// "boards are numbered 0 to 3", from the boards the board libraries offer now.
std::string BoardNumbers() {
    // The count is asked at each call, so the text fits the boards plugged in at that moment; a
    // count of 4 gives "0 to 3".
    const int count = GetBridgeCount();
    if (count <= 0) return "the board libraries offer no board";
    if (count == 1) return "the only board is board 0";
    return "boards are numbered 0 to " + std::to_string(count - 1);
}

// How many single-character edits turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the edit table is enough: after round i, row[j] is the number of edits that turn
    // the first i characters of a into the first j of b. Before the first round that is j
    // insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous round's value one column to the left, which row no longer
        // has once that column is overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three ways to reach this cell: drop a[i-1], insert b[j-1], or replace one by the
            // other, which costs nothing when they are equal. "erse" against "erase" ends at 1,
            // the missing 'a'.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word on the command line that is neither an option nor an
// option's value: the command, or "" when there is none.
std::string CommandWord(int argc, char** argv) {
    // This reads the raw words, before CLI11 has parsed anything, so it has to know by itself
    // which options swallow the next word. A new option of the app that takes a value belongs in
    // kValued too, or its value is taken for the command.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // The options before the command that take a value as the next word.
        static const char* const kValued[] = {"-w",  "--workspace",  "--board",    "--progress",
                                              "--log", "--lot",      "--work-order", "--operator", "--timeout"};
        // word is a std::string, so the search compares text and not pointers. The joined form
        // --board=2 does not match here and is skipped below as a single word that begins with
        // '-'.
        if (std::find(std::begin(kValued), std::end(kValued), word) != std::end(kValued)) {
            ++i;
            continue;
        }
        if (!word.empty() && word[0] == '-') continue;
        return word;
    }
    return "";
}

// "" when `word` is a command, else the note that names the commands.
std::string UnknownCommand(const std::string& word, const std::vector<std::string>& commands) {
    // An empty word passes as no error here; main reports the missing command after parsing.
    if (word.empty() || std::find(commands.begin(), commands.end(), word) != commands.end()) return "";
    std::string note = "unknown command '" + word + "'";
    // On a tie the first of the equally near names wins, in the order of the list.
    const auto nearest = std::min_element(commands.begin(), commands.end(), [&](const std::string& a, const std::string& b) {
        return EditDistance(word, a) < EditDistance(word, b);
    });
    // More than two edits is too far for a suggestion: "verfy" is one edit from "verify" and gets
    // one, while a word unlike every command gets only the list.
    if (nearest != commands.end() && EditDistance(word, *nearest) <= 2) note += "; did you mean '" + *nearest + "'?";
    std::string list;
    for (const std::string& command : commands) list += (list.empty() ? "" : ", ") + command;
    return note + "\nThe commands: " + list + ".\nRun with --help for more information.";
}

// A command and how it runs once the command line is parsed.
struct Command {
    // The key by which main finds the command after parsing; a subcommand of records carries both
    // words, as in "records sync".
    std::string name;
    bool onBoard = false;  // connects a board, so --board may name a gang
    const char* operation = nullptr;  // the record a gang member that dies leaves; null: none
    // Left empty by commands that keep no record, so it must be tested before it is called.
    std::function<std::string(int)> failure;  // that record's status
    // The functions stored here refer to main's option structures, so a Command must not outlive
    // them.
    std::function<CommandOutput(CliView&)> run;
};

// A command that connects no board and keeps no record.
Command Plain(std::function<CommandOutput(CliView&)> run) {
    // The defaults do the rest: onBoard false, no operation and an empty failure. Detect starts
    // from this too and then sets all three.
    Command command;
    command.run = std::move(run);
    return command;
}

// Usage errors can arise before parsing or out of a parse that threw, when the parsed flag cannot
// be relied on, so --json is looked for in the raw words. After "--" the words are no longer
// options, and the search ends.
bool WantsJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--") break;
        if (std::string(argv[i]) == "--json") return true;
    }
    return false;
}

// Turns a command's output into the process's exit status. The JSON object is printed here unless
// the command has already written its own, so that standard output carries one object and not two.
int Finish(const std::string& command, const CommandOutput& output, const CliView& view,
           std::chrono::steady_clock::time_point started) {
    if (view.Json() && !output.jsonWritten) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
        // The buffer's destructor flushes it at the end of this block, before the exit status is
        // returned.
        StdoutBuffer out;
        KVWriteCommandJson(KVCommandJson(command, output, view, elapsed), output, out);
    }
    return output.exitClass;
}

// A usage error: its text on standard error, and with --json the object too.
int UsageError(const std::string& command, const std::string& text, bool json,
               std::chrono::steady_clock::time_point started) {
    // The error may come before the command line is parsed, so it gets a view of its own. Only
    // json is set in its mode; --log, --quiet and --verbose have no effect on it. An empty command
    // means that the error came before the command was known.
    CliViewMode mode;
    mode.json = json;
    CliView view(mode);
    view.Note(text);
    CommandOutput output = KVExitWith(CLI_EXIT_USAGE);
    output.status = text;
    return Finish(command, output, view, started);
}

}  // namespace

int main(int argc, char** argv) {
    // Taken first, so that the elapsed time in the JSON object includes parsing and the search for
    // boards.
    const auto started = std::chrono::steady_clock::now();
    CLI::App app{"Programs and reads the OTP and MTP memory of power-management chips, as the Omniburn window does.\n"
                 "The status line goes to standard output, message texts to standard error (\"message: ...\").",
                 "omniburn-cli"};
    app.set_version_flag("--version", "omniburn-cli " + KVVersionText(KVPackVersion(OMNIBURN_FILE_VERSION)));
    app.footer("Settings: [Main] CheckID of Omniburn.ini in the current directory, as the window reads it.\n"
               "Records: every chip operation is kept in records.sqlite in the workspace (see 'records'); a line's\n"
               "records server ([Records] Server of Workspace.ini) gets them from the window or 'records sync'.\n"
               "Exit status: 0 success, 1 the chip operation failed, 2 usage, 3 the program file, 4 the board,\n"
               "5 the chip's identity, 6 the records file; a gang exits with the highest of its boards.");
    // At most one command; a missing one is reported after parsing, so that an
    // unknown word is named as such.
    app.require_subcommand(0, 1);
    // Lets the app's own options stand after the command as well, as in "program --board 2".
    // Subcommands inherit this setting when they are created, so it has to come before the first
    // add_subcommand.
    app.fallthrough();

    CliOptions options;
    CliViewMode mode;
    app.add_option("-w,--workspace", options.workspace, "workspace folder (default: \"workspace\" beside the program; installed: $XDG_DATA_HOME/omniburn/workspace)");
    // Kept as text during the parse; main turns it into board numbers afterwards, so that the
    // error can say which boards there are.
    app.add_option("--board", options.boardText,
                   "bridge board to connect (default 0), by its index or its device path as 'boards' prints it; "
                   "several at once as a gang: 0,2,3 or 4-7 or all");
    app.add_flag("--no-check-id", options.noCheckId, "program and verify without comparing the chip ID");
    app.add_flag("--json", mode.json, "print one JSON object on standard output instead of the text");
    std::string progress = "auto";
    app.add_option("--progress", progress,
                   "how a running operation shows on standard error: auto (a bar on a terminal, else nothing), "
                   "bar, lines (one per 10 %, with the time so far, for logs) or none")
        ->check(CLI::IsMember({"auto", "bar", "lines", "none"}));
    app.add_option("--log", mode.logFile, "append every line of both streams to FILE, each after its UTC time");
    app.add_flag("-q,--quiet", mode.quiet, "no message texts and no progress on standard error, only the tool's notes");
    app.add_flag("-v,--verbose", mode.verbose, "notes of the board, the plug-in and the record used");
    app.add_option("--lot", options.lot, "the lot the chip commands' records are tagged with");
    app.add_option("--work-order", options.workOrder, "the work order the chip commands' records are tagged with");
    app.add_option("--operator", options.operatorName,
                   "who runs the chip commands, for their records (default: the login name)");
    app.add_option("--timeout", options.timeoutSeconds,
                   "a gang's limit per board in seconds (default 600): a board past it is stopped")
        ->check(CLI::PositiveNumber);
    // An empty group name keeps the option out of the help text.
    app.add_flag("--gang-member", mode.gangMember)->group("");

    // The commands that use this all fill the same options.product, which works because one run
    // takes at most one command.
    auto product = [&](CLI::App* command) {
        command->add_option("-p,--product", options.product, "product name, as 'products' lists it")->required();
    };
    // ExistingFile is checked during the parse, so a missing file is a usage error before any
    // board is connected.
    auto inputFile = [&](CLI::App* command, const char* what) {
        command->add_option("-f,--file", options.file, what)->required()->check(CLI::ExistingFile);
    };

    std::vector<Command> commands;
    // Registers a command under the name CLI11 knows it by, so that the later search by name finds
    // it, and returns the subcommand so that the caller can add options to it.
    auto add = [&](CLI::App* sub, Command command) {
        command.name = sub->get_name();
        commands.push_back(std::move(command));
        return sub;
    };
    // The operations that need a product and leave a record share this shape. which is captured by
    // value, as the parameter is gone when the functions run; options is captured by reference, as
    // the parse fills it only later.
    auto chip = [&](const char* name, const char* description, ChipCommand which) {
        CLI::App* sub = app.add_subcommand(name, description);
        product(sub);
        Command command;
        command.onBoard = true;
        command.operation = KVChipCommandName(which);
        command.failure = [which](int result) { return KVChipCommandFailure(which, result); };
        command.run = [&, which](CliView& view) { return RunChipCommand(which, options, view); };
        return add(sub, std::move(command));
    };

    add(app.add_subcommand("products", "product names, sorted, one per line"),
        Plain([&](CliView& view) { return RunProducts(options, view); }));
    add(app.add_subcommand("boards", "index, board name and device path of each bridge board"),
        Plain([&](CliView& view) { return RunBoards(options, view); }));
    // Built by hand and not with chip(), which would demand the --product that this command is
    // there to find. Its failure text is the same for every result code.
    Command detect = Plain([&](CliView& view) { return RunDetect(options, view); });
    detect.onBoard = true;
    detect.operation = "Detect";
    detect.failure = [](int) { return std::string("Detect ID failed"); };
    add(app.add_subcommand("detect", "Auto Detect: the status line, then the product found"), std::move(detect));
    chip("read-id", "read the chip ID: the status line, then the ID", ChipCommand::ReadId);
    chip("blank-check", "Blank Check", ChipCommand::BlankCheck);
    chip("erase", "Erase", ChipCommand::Erase);
    CLI::App* program = chip("program", "Check ID, then Program the file", ChipCommand::Program);
    inputFile(program, "ROM file (.qmf, .bin, .hex)");
    program->add_flag("--dry-run", options.dryRun,
                      "every check up to the first write (board, chip ID, the file against the chip's memory map, "
                      "Blank Check where offered) and what would be written where; writes nothing");
    inputFile(chip("verify", "Check ID, then Verify against the file", ChipCommand::Verify), "ROM file (.qmf, .bin, .hex)");
    chip("read", "Read: the read-all viewer's text, then the status line", ChipCommand::Read);
    chip("dump", "Dump the chip into a file", ChipCommand::Dump)
        ->add_option("-o,--output", options.output, "file to write")->required();
    CLI::App* info = app.add_subcommand("info", "format, chip ID, mask, blocks and modified state of a ROM file");
    inputFile(info, "ROM file (.qmf, .bin, .hex)");
    add(info, Plain([&](CliView& view) { return RunInfo(options, view); }));
    CLI::App* convert = app.add_subcommand("convert", "load any supported ROM file and save it as .qmf, .bin or .hex");
    inputFile(convert, "ROM file (.qmf, .bin, .hex)");
    convert->add_option("-o,--output", options.output, "the file to write; its extension (.qmf, .bin, .hex) chooses the format")
        ->required()
        ->check([](const std::string& path) {
            // CLI11 takes an empty string as accepted and any other as the error text, so an
            // output name of no known format is refused before the input file is loaded.
            return KVProgramFileFormat(path) != ProgramFileFormat::None ? std::string()
                                                                         : std::string("must end in .qmf, .bin or .hex");
        });
    convert->add_option("--fill", options.fill, "for a .bin output: the byte at addresses no block holds (default 0xFF)");
    convert->add_option("--record-size", options.recordSize, "for a .hex output: data bytes per record, 1 to 255 (default 16)");
    add(convert, Plain([&](CliView& view) { return RunConvert(options, view); }));

    RegisterOptions registers;
    // The register commands connect a board but set neither operation nor failure, so a gang
    // passes on no record for them.
    auto onBoard = [&](CommandOutput (*run)(const RegisterOptions&, CliView&)) {
        Command command;
        command.onBoard = true;
        command.run = [&, run](CliView& view) {
            // Copied when the command runs and not here at registration, because options.board is
            // settled only after the parse.
            registers.board = options.board;
            return run(registers, view);
        };
        return command;
    };
    add(app.add_subcommand("scan", "the slave addresses present on the board, as an i2cdetect grid"), onBoard(RunScan));
    CLI::App* regRead = app.add_subcommand("reg-read", "print COUNT register bytes from REG on, as i2cget does");
    regRead->add_option("SLAVE", registers.slave, "7-bit slave address (0x00 to 0x7f)")->required();
    regRead->add_option("REG", registers.reg, "register (0x00 to 0xff)")->required();
    regRead->add_option("COUNT", registers.count, "bytes to read, 1 to 256 (default 1)");
    add(regRead, onBoard(RunRegRead));
    CLI::App* regWrite = app.add_subcommand("reg-write", "write the bytes to REG on, as i2cset does");
    regWrite->add_option("SLAVE", registers.slave, "7-bit slave address (0x00 to 0x7f)")->required();
    regWrite->add_option("REG", registers.reg, "register (0x00 to 0xff)")->required();
    regWrite->add_option("BYTE", registers.bytes, "1 to 256 bytes (0x00 to 0xff)")->required();
    add(regWrite, onBoard(RunRegWrite));

    // Shared by records and its two subcommands: --product and --server of serials fill the same
    // fields as those of records itself.
    RecordsOptions recordsOptions;
    CLI::App* records = app.add_subcommand("records", "the production records of the workspace, oldest first");
    records->add_option("--since", recordsOptions.since, "records at or after this time (UTC: 2025-03-04, "
                                                         "2025-03-04T12:30, ...; or 30m, 12h, 7d ago)");
    records->add_option("--until", recordsOptions.until, "records before this time");
    records->add_option("--product", recordsOptions.product, "records of this product");
    records->add_option("--lot", recordsOptions.lot, "records of this lot");
    records->add_option("--work-order", recordsOptions.workOrder, "records of this work order");
    records->add_option("--operator", recordsOptions.operatorName, "records of this operator");
    records->add_option("--operation", recordsOptions.operation, "records of this operation (Program, Verify, ...)");
    records->add_flag("--failed", recordsOptions.failed, "records of failed or interrupted operations only");
    records->add_flag("--summary", recordsOptions.summary,
                      "passed, failed, interrupted and the yield per product, lot and operation");
    records->add_option("--format", recordsOptions.format, "table (default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    // Kept in a variable so that --pending can exclude it; giving both is a usage error.
    CLI::Option* fromServer = records->add_flag(
        "--server", recordsOptions.server, "the records server's records of every station instead of the file's");
    records->add_flag("--pending", recordsOptions.pending, "the file's records that wait for the records server")
        ->excludes(fromServer);
    add(records, Plain([&](CliView& view) { return RunRecords(options, recordsOptions, view); }));
    records->add_option("--serial", recordsOptions.serial,
                        "records of the chip with this serial number (123, 0x7B, or with --product its text: SN000123)");
    CLI::App* serials = records->add_subcommand(
        "serials", "the serial numbers of the numbered products: given, failed, interrupted, and the free ranges");
    serials->add_option("--product", recordsOptions.product, "the serials of this product only");
    serials->add_flag("--server", recordsOptions.server,
                      "every block of serials the line's records server gave, with its station");
    Command serialsCommand = Plain([&](CliView& view) { return RunRecordsSerials(options, recordsOptions, view); });
    // Named and stored by hand, because add() would take the bare "serials" from CLI11 and the
    // search in main uses both words. The same holds for sync below.
    serialsCommand.name = "records serials";
    commands.push_back(std::move(serialsCommand));
    CLI::App* sync = records->add_subcommand("sync", "send the records that wait to the records server, then end");
    sync->add_flag("--all", recordsOptions.all, "send every record of the file again (the server keeps each once)");
    Command syncCommand = Plain([&](CliView& view) { return RunRecordsSync(options, recordsOptions, view); });
    syncCommand.name = "records sync";
    commands.push_back(std::move(syncCommand));

    const bool json = WantsJson(argc, argv);
    // A mistyped command is named before anything else is said about the line.
    std::vector<std::string> names;
    // With a filter, get_subcommands lists the registered subcommands; without one, as further
    // down, it lists those found on the command line. serials and sync belong to records and so
    // are not among these names.
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) names.push_back(sub->get_name());
    if (const std::string note = UnknownCommand(CommandWord(argc, argv), names); !note.empty())
        return UsageError("", note, json, started);
    // Help and version requests arrive as exceptions derived from ParseError, so they have to be
    // caught before it, or asking for help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (json) return UsageError("", e.what(), true, started);
        // CLI11 prints its message, but its own exit code is dropped in favour of the documented
        // status for usage errors.
        app.exit(e);
        return CLI_EXIT_USAGE;
    }
    if (app.get_subcommands().empty())
        return UsageError("", "A command is required; run with --help for more information", json, started);
    // For "records sync" the app's parsed subcommand is only "records"; the nested one has to be
    // asked whether it was given.
    std::string name = app.get_subcommands().front()->get_name();
    if (name == "records" && sync->parsed()) name = "records sync";
    if (name == "records" && serials->parsed()) name = "records serials";
    // A match is certain as long as every subcommand of the app goes through add() and the nested
    // ones are stored under both words; the pointer is used below without a test. It points into
    // commands, which must not grow from here on.
    const Command* command = nullptr;
    for (const Command& c : commands)
        if (c.name == name) command = &c;

    std::string error;
    // The selection is checked for every command, even one that connects no board, so a malformed
    // --board is a usage error there too.
    if (!KVParseBoardSelection(options.boardText, options.boards, error))
        return UsageError(name, error + " (" + BoardNumbers() + ", 'omniburn-cli boards' lists them)", json, started);
    // A board named by its device path: one listing finds its number.
    if (options.boards.NamesPaths()) {
        // One entry per line of the listing, in its order.
        std::vector<std::string> paths;
        for (const std::string& line : BridgeConnection::ListBoards().lines)
            paths.push_back(KVBoardLabelOfListing(line).path);
        if (!KVResolveBoardNames(options.boards, paths, error)) return UsageError(name, error, json, started);
    }
    // A gang has no single board, so options.board keeps its default then. A command that connects
    // no board ignores the gang and runs once.
    if (!options.boards.Gang()) options.board = options.boards.boards.front();

    // The parse has already refused other words, so what is left for the last case is "auto".
    mode.progress = progress == "bar"     ? ProgressMode::Bar
                    : progress == "lines" ? ProgressMode::Lines
                    : progress == "none"  ? ProgressMode::None
                                          : ProgressMode::Auto;
    // Relies on options.board being settled above.
    if (mode.gangMember) mode.gangBoard = options.board;
    CliView view(mode);
    // Checked before the command runs, so that no chip is touched by a run whose requested log
    // cannot be kept.
    if (!view.LogOpen()) {
        CommandOutput output = KVExitWith(CLI_EXIT_USAGE);
        output.status = "--log " + mode.logFile + " cannot be opened";
        return Finish(name, output, view, started);
    }
    if (command->onBoard && options.boards.Gang()) {
        // The gang is given the one command line, and with it a single output file for all its
        // boards.
        if (name == "dump") return UsageError(name, "dump writes one file: give it one board", json, started);
        GangRequest gang;
        // The whole command line is handed on, the program's own name included.
        gang.arguments.assign(argv, argv + argc);
        gang.command = name;
        gang.boards = options.boards.boards;
        if (options.boards.all) {
            // A count of 3 adds boards 0, 1 and 2. A count of zero or less adds none, which ends
            // the run with the board's exit status and not as a usage error.
            const int count = GetBridgeCount();
            for (int i = 0; i < count; ++i) gang.boards.push_back(i);
            if (gang.boards.empty()) {
                view.Note("--board all: no bridge board is offered");
                CommandOutput none = KVExitWith(CLI_EXIT_BOARD);
                none.status = "no bridge board is offered";
                return Finish(name, none, view, started);
            }
        }
        gang.operation = command->operation;
        // A member that dies reports no result of its own, so the status text is made from the
        // unknown-error code.
        if (command->failure) gang.failureStatus = command->failure(KV_MP_UNKNOWN_ERROR);
        gang.product = options.product;
        // Seconds become milliseconds: the default 600 gives 600000.
        gang.timeout = std::chrono::milliseconds(static_cast<int64_t>(options.timeoutSeconds * 1000));
        // The login name stands in for a missing --operator, as the option's help promises.
        gang.tags = {options.lot, options.workOrder, options.operatorName.empty() ? KVLoginName() : options.operatorName};
        std::wstring workspace;
        CliViewMode silent;
        // The workspace is looked up with a separate view set to json and quiet, because failing
        // to find it does not stop the gang: recordsFile is then simply left unset.
        silent.json = true;
        silent.quiet = true;
        CliView quiet(silent);
        if (KVCliWorkspace(options, quiet, workspace)) gang.recordsFile = KVRecordsFilePath(workspace);
        return Finish(name, RunGang(gang, view), view, started);
    }
    // One board, or a command that needs none: it runs in this process, and its exit class becomes
    // the exit status.
    return Finish(name, command->run(view), view, started);
}
