#pragma once
// omniburn-cli info: what a ROM file holds (format, chip ID, mask, blocks,
// modified state), read as the window's Load reads it but without holding
// the image, and listed through a buffered writer: a HEX file of any size is
// described in little memory and time.

#include "omniburn/cli/CliCommands.h"

CommandOutput RunInfo(const CliOptions& options, CliView& view);
