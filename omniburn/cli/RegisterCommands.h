#pragma once
// Register access on the connected bridge board, with the habits of
// i2cdetect, i2cget and i2cset: `scan` prints the present slave addresses
// as a grid, `reg-read` prints register bytes, `reg-write` writes them.
// Numbers are hexadecimal with "0x" or decimal. Each says what it came to
// (CommandOutput.h).

#include <string>
#include <vector>

#include "omniburn/cli/CommandOutput.h"

class CliView;

struct RegisterOptions {
    int board = 0;
    std::string slave;               // 7-bit address
    std::string reg;                 // register 0x00..0xff
    std::string count = "1";         // bytes to read, 1..256
    std::vector<std::string> bytes;  // bytes to write, 1..256 of them
};

CommandOutput RunScan(const RegisterOptions& options, CliView& view);
CommandOutput RunRegRead(const RegisterOptions& options, CliView& view);
CommandOutput RunRegWrite(const RegisterOptions& options, CliView& view);
