// omniburn-cli: the window's programming operations for scripts and
// production lines, on the same programming host.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "omniburn/cli/CliCommands.h"
#include "omniburn/cli/RegisterCommands.h"
#include "shared/Hublane.h"
#include "shared/PackedVersion.h"

namespace {

// "boards are numbered 0 to 3", from the boards the board libraries offer now.
std::string BoardNumbers() {
    const int count = GetBridgeCount();
    if (count <= 0) return "the board libraries offer no board";
    if (count == 1) return "the only board is board 0";
    return "boards are numbered 0 to " + std::to_string(count - 1);
}

// "" for a board number, else why it is not one.
std::string CheckBoard(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) return "";
    return "'" + text + "' is not a board number: " + BoardNumbers() + " ('omniburn-cli boards' lists them)";
}

// How many single-character edits turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word on the command line that is neither an option nor an
// option's value: the command, or "" when there is none.
std::string CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-w" || word == "--workspace" || word == "--board") {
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
    if (word.empty() || std::find(commands.begin(), commands.end(), word) != commands.end()) return "";
    std::string note = "unknown command '" + word + "'";
    const auto nearest = std::min_element(commands.begin(), commands.end(), [&](const std::string& a, const std::string& b) {
        return EditDistance(word, a) < EditDistance(word, b);
    });
    if (nearest != commands.end() && EditDistance(word, *nearest) <= 2) note += "; did you mean '" + *nearest + "'?";
    std::string list;
    for (const std::string& command : commands) list += (list.empty() ? "" : ", ") + command;
    return note + "\nThe commands: " + list + ".\nRun with --help for more information.";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Programs and reads the OTP and MTP memory of power-management chips, as the Omniburn window does.\n"
                 "The status line goes to standard output, message texts to standard error (\"message: ...\").",
                 "omniburn-cli"};
    app.set_version_flag("--version", "omniburn-cli " + KVVersionText(KVPackVersion(OMNIBURN_FILE_VERSION)));
    app.footer("Settings: [Main] CheckID of Omniburn.ini in the current directory, as the window reads it.\n"
               "Exit status: 0 success, 1 the operation failed, 2 usage error.");
    // At most one command; a missing one is reported after parsing, so that an
    // unknown word is named as such.
    app.require_subcommand(0, 1);
    app.fallthrough();

    CliOptions options;
    app.add_option("-w,--workspace", options.workspace, "workspace folder (default: \"workspace\" beside the program)");
    app.add_option("--board", options.board, "bridge board to connect (default 0; 'boards' lists them)")
        ->check(CLI::Validator(CheckBoard, "BOARD", "board number"));
    app.add_flag("--no-check-id", options.noCheckId, "program and verify without comparing the chip ID");

    auto product = [&](CLI::App* command) {
        command->add_option("-p,--product", options.product, "product name, as 'products' lists it")->required();
    };
    auto inputFile = [&](CLI::App* command, const char* what) {
        command->add_option("-f,--file", options.file, what)->required()->check(CLI::ExistingFile);
    };

    int status = CLI_EXIT_USAGE;
    auto chip = [&](const char* name, const char* description, ChipCommand command) {
        CLI::App* sub = app.add_subcommand(name, description);
        product(sub);
        sub->callback([&, command] { status = RunChipCommand(command, options); });
        return sub;
    };

    app.add_subcommand("products", "product names, sorted, one per line")
        ->callback([&] { status = RunProducts(options); });
    app.add_subcommand("boards", "index, board name and device path of each bridge board")
        ->callback([&] { status = RunBoards(options); });
    app.add_subcommand("detect", "Auto Detect: the status line, then the product found")
        ->callback([&] { status = RunDetect(options); });
    chip("read-id", "read the chip ID: the status line, then the ID", ChipCommand::ReadId);
    chip("blank-check", "Blank Check", ChipCommand::BlankCheck);
    chip("erase", "Erase", ChipCommand::Erase);
    inputFile(chip("program", "Check ID, then Program the file", ChipCommand::Program), "ROM file (.qmf, .bin, .hex)");
    inputFile(chip("verify", "Check ID, then Verify against the file", ChipCommand::Verify), "ROM file (.qmf, .bin, .hex)");
    chip("read", "Read: the read-all viewer's text, then the status line", ChipCommand::Read);
    chip("dump", "Dump the chip into a file", ChipCommand::Dump)
        ->add_option("-o,--output", options.output, "file to write")->required();
    CLI::App* info = app.add_subcommand("info", "format, chip ID, mask, blocks and modified state of a ROM file");
    inputFile(info, "ROM file (.qmf, .bin, .hex)");
    info->callback([&] { status = RunInfo(options); });
    CLI::App* convert = app.add_subcommand("convert", "load any supported ROM file and save it as .qmf");
    inputFile(convert, "ROM file (.qmf, .bin, .hex)");
    convert->add_option("-o,--output", options.output, "the .qmf file to write")
        ->required()
        ->check([](const std::string& path) {
            return path.size() > 4 && path.compare(path.size() - 4, 4, ".qmf") == 0 ? std::string()
                                                                                     : std::string("must end in .qmf");
        });
    convert->callback([&] { status = RunConvert(options); });

    RegisterOptions registers;
    auto onBoard = [&](int (*run)(const RegisterOptions&)) {
        return [&, run] {
            registers.board = options.board;
            status = run(registers);
        };
    };
    app.add_subcommand("scan", "the slave addresses present on the board, as an i2cdetect grid")->callback(onBoard(RunScan));
    CLI::App* regRead = app.add_subcommand("reg-read", "print COUNT register bytes from REG on, as i2cget does");
    regRead->add_option("SLAVE", registers.slave, "7-bit slave address (0x00 to 0x7f)")->required();
    regRead->add_option("REG", registers.reg, "register (0x00 to 0xff)")->required();
    regRead->add_option("COUNT", registers.count, "bytes to read, 1 to 256 (default 1)");
    regRead->callback(onBoard(RunRegRead));
    CLI::App* regWrite = app.add_subcommand("reg-write", "write the bytes to REG on, as i2cset does");
    regWrite->add_option("SLAVE", registers.slave, "7-bit slave address (0x00 to 0x7f)")->required();
    regWrite->add_option("REG", registers.reg, "register (0x00 to 0xff)")->required();
    regWrite->add_option("BYTE", registers.bytes, "1 to 256 bytes (0x00 to 0xff)")->required();
    regWrite->callback(onBoard(RunRegWrite));

    std::vector<std::string> commands;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        commands.push_back(command->get_name());
    if (const std::string note = UnknownCommand(CommandWord(argc, argv), commands); !note.empty()) {
        std::fprintf(stderr, "omniburn-cli: %s\n", note.c_str());
        return CLI_EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return CLI_EXIT_USAGE;
    }
    if (app.get_subcommands().empty()) {
        std::fputs("A command is required\nRun with --help for more information.\n", stderr);
        return CLI_EXIT_USAGE;
    }
    return status;
}
