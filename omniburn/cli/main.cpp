// omniburn-cli: the window's programming operations for scripts and
// production lines, on the same programming host.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "omniburn/cli/CliCommands.h"
#include "omniburn/cli/RegisterCommands.h"
#include "omniburn/core/ProgramFileLoading.h"
#include "shared/PackedVersion.h"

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
    app.add_option("--board", options.board, "bridge board to connect (default 0)")->check(CLI::NonNegativeNumber);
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
    CLI::App* convert = app.add_subcommand("convert", "load any supported ROM file and save it as .qmf, .bin or .hex");
    inputFile(convert, "ROM file (.qmf, .bin, .hex)");
    convert->add_option("-o,--output", options.output, "the file to write; its extension (.qmf, .bin, .hex) chooses the format")
        ->required()
        ->check([](const std::string& path) {
            return KVProgramFileFormat(path) != ProgramFileFormat::None ? std::string()
                                                                         : std::string("must end in .qmf, .bin or .hex");
        });
    convert->add_option("--fill", options.fill, "for a .bin output: the byte at addresses no block holds (default 0xFF)");
    convert->add_option("--record-size", options.recordSize, "for a .hex output: data bytes per record, 1 to 255 (default 16)");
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
