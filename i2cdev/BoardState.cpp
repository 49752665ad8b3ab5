/*
 * Remembers for good that a board's adapter is gone, and writes the board's log lines.
 */
#include "i2cdev/BoardState.h"

#include "i2cdev/ErrnoResult.h"
#include "i2cdev/I2cdevLog.h"

namespace i2cdev {

bool CBoardState::Failed(int error, const std::string& call) {
    if (!DeviceGone(error)) return false;
    // Later errors of this kind find m_gone set, so they answer true without another line.
    if (!m_gone) Log(m_node + " has gone away (" + call + ": " + ErrnoText(error) + "); the board answers "
                     "KV_BB_DEVICE_NOT_RUNNING until it is connected again");
    m_gone = true;
    return true;
}

void CBoardState::Log(const std::string& message) const { WriteI2cdevLog(m_logFile, message); }

// An exception here would end the process, so the line is dropped instead.
void CBoardState::LogFailure(const std::string& line) const noexcept {
    try {
        Log(m_node + ": " + line);
    } catch (...) {
    }
}

}  // namespace i2cdev
