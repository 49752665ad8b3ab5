#pragma once
// An Android device as a bridge board: its I2C module, its device-control
// module ("KVExtAdbCtrlModule") and its regmap module ("KVExtRegmapModule"),
// each on a root shell of its own, built in parallel. While connected the
// board takes part in the device's connection count, so that the first
// connection of a device switches its register cache off and the last one
// to leave switches it back on.

#include <memory>
#include <string>

#include "droidpipe/ADBExtModule.h"
#include "droidpipe/ADBI2CModule.h"
#include "droidpipe/ConnectionCount.h"
#include "boardframe/BoardFrame.h"
#include "droidpipe/RegmapModule.h"

namespace droidpipe {

class CADBBoard : public CKVBoardFrame, public IManagedResource {
public:
    // The value FirmwareCheck reports.
    static constexpr unsigned FIRMWARE = 0x101;

    // Reads Droidpipe.ini, builds the three modules for the record's device
    // (the board owns the record from now on), discovers the slave devices
    // and joins the connection count. Any failure leaves the modules failed.
    explicit CADBBoard(BRIDGEDEVICEINFO* info);
    // Leaves the connection count, then the regmap, device-control and I2C
    // modules leave their shells, at the same time; the record is freed.
    ~CADBBoard() override;
    CADBBoard(const CADBBoard&) = delete;
    CADBBoard& operator=(const CADBBoard&) = delete;

    // 1 while all three modules exist and their shells run.
    int IsRunning();
    // 0 only when all three modules exist and none is failed.
    int IsADBError() const;
    // Why the board could not be set up ("I2C module: Switching to root
    // failed"); empty when it was.
    const std::string& Problem() const { return m_problem; }
    // The device's identity as its I2C module learnt it (its hardware
    // serial), which names its lock and connection count; empty without module.
    std::wstring Identity() const;

protected:
    // The I2C module while its shell runs and it is not failed, else null.
    IKVI2CModule* OnGetI2CModule() override;
    IKVGPIOModule* OnGetGPIOModule() override { return nullptr; }
    // The device-control or regmap module of that exact name, while its
    // shell runs and it is not failed, else null.
    IKVExtendedModule* OnGetExtendedModule(const char* name) override;
    // Stores 0x101; 1 when *required is at most that.
    int OnFirmwareCheck(unsigned int* required, unsigned int* current) override;
    void OnEntryFailed(const std::string& line) noexcept override;

private:
    std::wstring Serial() const;
    // Lists the driver's devices through the I2C module's shell and tells
    // all three modules where each one's files are.
    bool DiscoverSlaves();
    bool JoinConnectionCount();
    void LeaveConnectionCount();
    void MarkFailed(const std::string& problem);
    // The first module that is missing or failed, and its reason.
    std::string ModuleProblem();
    void LogError(const std::wstring& message);

    std::unique_ptr<CADBI2CModule> m_i2c;
    std::unique_ptr<CADBExtModule> m_ext;
    std::unique_ptr<CRegmapModule> m_regmap;
    std::unique_ptr<CConnectionCount> m_count;
    std::string m_problem;
    std::wstring m_countProblem;  // what the connection count logged
};

}  // namespace droidpipe
