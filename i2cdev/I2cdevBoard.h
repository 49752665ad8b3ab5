#pragma once
// An I2C adapter of the Linux kernel as a bridge board: its i2c-dev node,
// the GPIO lines the settings give the plug-ins' pins, and a single-wire
// module on one of those pins. "KVExtCustomizedCommandModule" is not
// offered: a plain adapter cannot carry the customized commands. A board
// whose adapter has gone away hands out no modules.

#include <memory>
#include <string>

#include "boardframe/BoardFrame.h"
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

class CI2cdevBoard : public CKVBoardFrame, public IManagedResource {
public:
    // A connected board, or null with the reason in `error`.
    static std::unique_ptr<CI2cdevBoard> Connect(const SSettings& config, int index, std::string& error);
    // Every line back to an input, then released with the node.
    ~CI2cdevBoard() override;

    // The value FirmwareCheck stores: an adapter of the kernel has no
    // firmware of its own; the board answers as the system's other boards.
    static constexpr unsigned FIRMWARE = 257;

protected:
    IKVI2CModule* OnGetI2CModule() override;
    IKVGPIOModule* OnGetGPIOModule() override;
    IKVExtendedModule* OnGetExtendedModule(const char* name) override;
    int OnFirmwareCheck(unsigned int* required, unsigned int* current) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_state.LogFailure(line); }

private:
    CI2cdevBoard(const SBoardAdapter& adapter, const SSettings& config, unsigned kHz);

    CBoardState m_state;
    CI2cAdapter m_adapter;
    CBoardPins m_pins;
    CI2cdevI2CModule m_i2c;
    CI2cdevGPIOModule m_gpio;
    std::unique_ptr<CI2cdevSingleWireModule> m_singleWire;
};

// The description of board `index`.
SKVBoardDescription DescribeBoard(const SBoardSettings& settings, const SBoardAdapter& adapter);

}  // namespace i2cdev
