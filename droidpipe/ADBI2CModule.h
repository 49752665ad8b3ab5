#pragma once
// I2C over adb: register reads and writes on the chips of an Android
// device, typed as `echo` and `cat` commands on the register-map driver's
// debug files into this module's own root shell, one command line and one
// reply per transfer, each under the device's lock (CDeviceLock) that all
// processes share. It also discovers the slave devices of the driver.
//
// The lock is named after the device's identity, which the module asks
// the device itself at set-up (its hardware serial, DeviceIdentity.h): two
// adb serials of one device share it.

#include <memory>
#include <mutex>
#include <string>

#include "droidpipe/ADBModule.h"
#include "droidpipe/DeviceLock.h"
#include "boardframe/I2CModuleFrame.h"

namespace droidpipe {

class CADBI2CModule : public CKVI2CModuleFrame, public CADBModule {
public:
    // Opens the log "I2C" (when IS_LOG is set), starts the shell, switches to
    // root, changes into the driver's folder and asks the device its
    // identity; the first step that fails leaves the module failed.
    explicit CADBI2CModule(const wchar_t* serial);
    ~CADBI2CModule() override;

    // The device's identity (its hardware serial; the adb serial when it tells none).
    const std::wstring& Identity() const { return m_identity; }

    // Lists the driver's folder (`ls -1`: one name per line, whatever the
    // terminal) and reads each device's "slave_addr", filling the present
    // map and this module's slave directory map. A name with a control
    // character is skipped with a log line. 0, a failure code of the
    // shell, or -1 for an address that is not "0x" hexadecimal up to 127.
    int ScanSlaveDevices();

protected:
    // The frame's shorthands and I2CMultiRw go through these; the register
    // address always goes out, so I2CPutByte and I2CGetByte are not offered.
    int OnHLWrite(int bus, __I2CTRANSACTION* t) override;
    int OnHLRead(int bus, __I2CTRANSACTION* t) override;
    int OnPutByte(int bus, unsigned char slave, unsigned char value) override;
    int OnGetByte(int bus, unsigned char slave) override;
    int OnGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) override;
    int OnGetFrequencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) override;
    int OnSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) override;
    int OnScanSlaveDevice(int bus, __I2CSLAVEADDR* map) override;
    int OnGetBusCount() override;
    void OnEntryFailed(const std::string& line) noexcept override { LogEntryFailure(line); }

private:
    // `getprop ro.serialno` (then `ro.boot.serialno`) in the shell; false when it did not answer.
    bool LearnIdentity();
    int Transfer(bool write, __I2CTRANSACTION* t);
    // Writes the result entry of a transfer; resultText is the code's name.
    void LogTransfer(const std::string& resultText, bool write, const __I2CTRANSACTION& t);

    __I2CSLAVEADDR m_present{};
    std::mutex m_transferLock;
    std::wstring m_identity;
    // Held from a transfer's first command until its reply is complete,
    // and so past a reply that came late, until it has drained. Made once
    // the identity is known.
    std::unique_ptr<CDeviceLock> m_deviceLock;
};

}  // namespace droidpipe
