#pragma once
// Tests against a virtual Android device through the real adb client: a
// private adb server (HOME, XDG folders and TMPDIR in a temporary folder)
// and one device, connected, with the shared shell settings at their
// defaults.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "droidpipe/ADBModule.h"
#include "shared/common/TextConvert.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"

// A slave device of the register-map driver: its folder and address.
inline vandroid::SlaveConfig Slave(const std::string& directory, unsigned address) {
    vandroid::SlaveConfig s;
    s.directory = directory;
    s.address = address;
    return s;
}

class VirtualAndroidTest : public ::testing::Test {
protected:
    void SetUp() override {
        droidpipe::CADBModule::RestoreDefaults();
        m_host = std::make_unique<vandroid::AdbHost>();
        ASSERT_TRUE(m_host->Start()) << m_host->Error();
    }
    void TearDown() override {
        m_device.reset();
        m_host.reset();
        droidpipe::CADBModule::RestoreDefaults();
    }

    // Starts a device and waits until the adb server lists it as "device".
    void Connect(const vandroid::DeviceConfig& config = vandroid::DeviceConfig::Default()) {
        m_device = std::make_unique<vandroid::VirtualDevice>(config);
        ASSERT_TRUE(m_device->Start()) << m_device->Error();
        ASSERT_TRUE(m_host->Connect(m_device->Serial())) << m_host->Error();
    }

    vandroid::VirtualDevice& Device() { return *m_device; }
    vandroid::AdbHost& Host() { return *m_host; }
    std::wstring Serial() const { return KVToWide(m_device->Serial()); }
    // The device's identity, which names its lock and connection count: its hardware serial.
    std::wstring Identity() const { return KVToWide(m_device->Model().Property("ro.serialno")); }

    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::unique_ptr<vandroid::AdbHost> m_host;
    std::unique_ptr<vandroid::VirtualDevice> m_device;
};
