/*
 * Opens an i2c-dev node and passes the bus calls to the kernel as ioctls on the one descriptor it
 * holds. Open takes the descriptor, the lock and the functionality mask in that order, and refuses
 * an adapter without combined transfers. The selected address is state of the descriptor, so
 * SelectSlave has to come before Smbus.
 */
#include "i2cdev/I2cAdapter.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "i2cdev/ErrnoResult.h"

namespace i2cdev {
CI2cAdapter::~CI2cAdapter() {
    if (m_fd >= 0) ::close(m_fd);
}

// A refusal after the open leaves m_fd set; the destructor closes it, which also drops the lock.
bool CI2cAdapter::Open(const std::string& node, std::string& reason) {
    m_fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        // Copied first, because building the message may change errno.
        const int error = errno;
        if (error == ENOENT)
            reason = node + " does not exist: load the i2c-dev module (sudo modprobe i2c-dev) and check that the "
                            "adapter is plugged in";
        else if (error == EACCES || error == EPERM)
            reason = node + ": permission denied: add your user to the i2c group (sudo usermod -aG i2c $USER) "
                            "and log in again";
        else
            reason = node + " cannot be opened: " + ErrnoText(error);
        return false;
    }
    // LOCK_NB fails at once instead of waiting. The lock belongs to this open of the node, so a
    // second open in the same process is refused too.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        reason = error == EWOULDBLOCK ? node + " is already connected as a board (by this or another process)"
                                      : node + " cannot be locked: " + ErrnoText(error);
        return false;
    }
    if (const int error = Control(I2C_FUNCS, &m_functions)) {
        reason = node + " does not answer as an I2C adapter (I2C_FUNCS): " + ErrnoText(error);
        return false;
    }
    if (!Has(I2C_FUNC_I2C)) {
        reason = node + " carries only SMBus transactions, not the combined I2C transfers (I2C_RDWR) the plug-ins "
                        "need";
        return false;
    }
    return true;
}

int CI2cAdapter::SelectSlave(uint8_t address) {
    // I2C_SLAVE takes the address itself as the argument, not a pointer to it.
    return Control(I2C_SLAVE, reinterpret_cast<void*>(static_cast<unsigned long>(address)));
}

int CI2cAdapter::Smbus(uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data) {
    i2c_smbus_ioctl_data args{readWrite, command, size, data};
    return Control(I2C_SMBUS, &args);
}

}  // namespace i2cdev
