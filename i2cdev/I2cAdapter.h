#pragma once
// One I2C adapter through its i2c-dev node: opened for one board at a time
// (an advisory lock on the node keeps a second Omniburn connection off the
// bus), its functionality read once, then combined transfers (I2C_RDWR)
// and the SMBus probes a scan needs. Calls answer 0 or an errno.

#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace i2cdev {

class CI2cAdapter {
public:
    CI2cAdapter() = default;
    ~CI2cAdapter();
    CI2cAdapter(const CI2cAdapter&) = delete;
    CI2cAdapter& operator=(const CI2cAdapter&) = delete;

    // False with the reason a user can act on (the i2c group, the i2c-dev
    // module, an adapter that only speaks SMBus, a bus already connected).
    bool Open(const std::string& node, std::string& reason);

    bool Has(unsigned long function) const { return (m_functions & function) == function; }

    // One combined transfer: the messages with repeated starts, one stop.
    int Transfer(i2c_msg* messages, unsigned count) {
        i2c_rdwr_ioctl_data data{messages, count};
        return Control(I2C_RDWR, &data);
    }
    // The address the SMBus calls go to. EBUSY: a kernel driver holds it.
    int SelectSlave(uint8_t address);
    // An SMBus transaction to the selected address.
    int Smbus(uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data);

private:
    // An ioctl repeated when a signal interrupts it; 0 or the errno.
    int Control(unsigned long request, void* argument) {
        int result;
        do {
            result = ::ioctl(m_fd, request, argument);
        } while (result < 0 && errno == EINTR);
        return result < 0 ? errno : 0;
    }

    int m_fd = -1;
    unsigned long m_functions = 0;
};

}  // namespace i2cdev
