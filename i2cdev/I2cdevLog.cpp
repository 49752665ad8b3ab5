/*
 * Passes each message to the shared log-line writer under the tag I2cdev.
 */
#include "i2cdev/I2cdevLog.h"

#include "shared/common/LogLine.h"

namespace i2cdev {

void WriteI2cdevLog(const std::string& logFile, const std::string& message) {
    KVAppendLogLine(logFile, "I2cdev", message);
}

}  // namespace i2cdev
