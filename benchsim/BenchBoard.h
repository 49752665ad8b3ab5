#pragma once
// A simulated bridge board: the board root with its I2C, GPIO, single-wire
// and customized-command modules over one board context. An unplugged
// board hands out no modules, and the modules already handed out answer
// KV_BB_DEVICE_NOT_RUNNING.

#include <memory>
#include <string>

#include "benchsim/BenchCommandModule.h"
#include "benchsim/BenchGPIOModule.h"
#include "benchsim/BenchI2CModule.h"
#include "benchsim/BenchSingleWireModule.h"
#include "benchsim/BoardContext.h"
#include "boardframe/BoardFrame.h"

namespace benchsim {

class CBenchBoard : public CKVBoardFrame, public IManagedResource {
public:
    // A connected board, or null with `error` set.
    static std::unique_ptr<CBenchBoard> Connect(const SBenchConfig& config, int index, std::string& error);

    // Lets go of the chip's state and the device when the device file is
    // gone, as the next call would: a board its holder forgot after an
    // unplug then keeps nobody from connecting the board again.
    void ReleaseIfUnplugged() { m_context.Plugged(); }

protected:
    IKVI2CModule* OnGetI2CModule() override;
    IKVGPIOModule* OnGetGPIOModule() override;
    IKVExtendedModule* OnGetExtendedModule(const char* name) override;
    int OnFirmwareCheck(unsigned int* required, unsigned int* current) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_context.LogFailure(line); }

private:
    CBenchBoard() = default;

    CBoardContext m_context;
    CBenchI2CModule m_i2c{m_context};
    CBenchGPIOModule m_gpio{m_context};
    CBenchSingleWireModule m_singleWire{m_context};
    CBenchCommandModule m_commands{m_context};
};

// The description of board `index` per its settings.
SKVBoardDescription DescribeBoard(const SBoardSettings& settings, const std::string& chipSummary);

}  // namespace benchsim
