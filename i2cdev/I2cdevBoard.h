#pragma once
// An I2C adapter of the Linux kernel as a bridge board: its i2c-dev node,
// the GPIO lines the settings give the plug-ins' pins, and a single-wire
// module on one of those pins. "KVExtCustomizedCommandModule" is not
// offered: a plain adapter cannot carry the customized commands. A board
// whose adapter has gone away hands out no modules.

#include <memory>
#include <string>

#include "i2cdev/BoardPins.h"
#include "i2cdev/BoardState.h"
#include "i2cdev/I2cAdapter.h"
#include "i2cdev/I2cdevGPIOModule.h"
#include "i2cdev/I2cdevI2CModule.h"
#include "i2cdev/I2cdevSettings.h"
#include "i2cdev/I2cdevSingleWireModule.h"
#include "shared/KVBridgeBoard.h"

namespace i2cdev {

// The adapter a board's settings name, as far as sysfs tells it.
struct SBoardAdapter {
    int bus = -1;       // -1: not present
    std::string node;   // "/dev/i2c-N"
    std::string name;   // the adapter's sysfs name, empty when unknown
    std::string problem;
};
SBoardAdapter FindAdapter(const SBoardSettings& settings);

class CI2cdevBoard : public IKVBridgeBoard, public IManagedResource {
public:
    // A connected board, or null with the reason in `error`.
    static std::unique_ptr<CI2cdevBoard> Connect(const SSettings& config, int index, std::string& error);
    // Every line back to an input, then released with the node.
    ~CI2cdevBoard() override;

    IKVI2CModule* GetI2CModule() override;
    IKVGPIOModule* GetGPIOModule() override;
    IKVExtendedModule* GetExtendedModule(const char* name) override;
    int FirmwareCheck(unsigned int* required, unsigned int* current) override;
    BRIDGEDEVICEINFO* GetBridgeboardInfo() override { return m_info; }

    // The value FirmwareCheck stores: an adapter of the kernel has no
    // firmware of its own; the board answers as the system's other boards.
    static constexpr unsigned FIRMWARE = 257;

private:
    CI2cdevBoard(const SBoardAdapter& adapter, const SSettings& config, unsigned kHz);

    CBoardState m_state;
    CI2cAdapter m_adapter;
    CBoardPins m_pins;
    CI2cdevI2CModule m_i2c;
    CI2cdevGPIOModule m_gpio;
    std::unique_ptr<CI2cdevSingleWireModule> m_singleWire;
    BRIDGEDEVICEINFO* m_info = nullptr;
};

// A description of board `index`, in heap blocks of this library;
// FreeBoardInfo releases it.
BRIDGEDEVICEINFO* NewBoardInfo(const SBoardSettings& settings, const SBoardAdapter& adapter);
void FreeBoardInfo(BRIDGEDEVICEINFO* info);

}  // namespace i2cdev
