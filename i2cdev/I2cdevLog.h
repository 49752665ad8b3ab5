#pragma once
// The library's log: one stamped line per event ("... I2cdev: message"),
// appended to the file [Main] Log= names, or written to standard error.

#include <string>

namespace i2cdev {

void WriteI2cdevLog(const std::string& logFile, const std::string& message);

}  // namespace i2cdev
