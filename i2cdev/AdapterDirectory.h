#pragma once
// The I2C adapters the kernel knows, from /sys/class/i2c-adapter: their bus
// numbers, names and, where the firmware tells it, their bus frequency.
// Reading sysfs opens no device node.

#include <string>
#include <vector>

namespace i2cdev {

struct SAdapter {
    int bus = -1;      // N of i2c-N
    std::string name;  // the adapter's name, as the kernel gives it
};

// Every adapter present, by ascending bus number.
std::vector<SAdapter> ListAdapters();
// The name of adapter i2c-N; false when there is no such adapter.
bool AdapterName(int bus, std::string& name);
// The bus frequency in kHz that the firmware gives the adapter (the
// device tree's clock-frequency), or 0 when the kernel does not tell it.
unsigned AdapterFrequencyKHz(int bus);

}  // namespace i2cdev
