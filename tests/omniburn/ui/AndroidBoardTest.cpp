// The window with an Android device as its board: Droidpipe behind the real
// Hublane, a virtual device behind Debian's adb server.
#include <chrono>

#include "omniburn/ui/StaticImageCtrl.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

class AndroidWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(m_adb.Start()) << m_adb.Error();
        ASSERT_TRUE(m_device.Start()) << m_device.Error();
        ASSERT_TRUE(m_adb.Connect(m_device.Serial())) << m_adb.Error();
        setenv("HUBLANE_CONFIG",
               dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libDroidpipe.so\nLog=hublane.log\n")
                   .c_str(),
               1);
        m_shm.emplace("DROIDPIPE_SHM_DIR", dir.File("shm"));
    }
    void TearDown() override {
        WindowTest::TearDown();
        m_shm.reset();
    }

    std::optional<ScopedEnvironment> m_shm;
    vandroid::AdbHost m_adb;
    vandroid::VirtualDevice m_device;
};

}  // namespace

TEST_F(AndroidWindowTest, AnUnpluggedDeviceShowsDisconnectedAndConnectBringsItBack) {
    Open();
    ASSERT_TRUE(window->IsConnected());
    EXPECT_EQ(window->DevicePath().toStdString(), m_device.Serial());

    m_device.Unplug();
    // Within two seconds, as a USB board's removal would show.
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }, 2000));
    EXPECT_EQ(window->ConnectionPane()->text(), "Disconnected");
    EXPECT_EQ(window->Lamp()->ImagePath(), COmniburnDlg::LAMP_DISCONNECTED);
    EXPECT_EQ(window->BridgeBoard(), nullptr);

    m_device.Plug();
    m_adb.Disconnect(m_device.Serial());
    ASSERT_TRUE(m_adb.Connect(m_device.Serial())) << m_adb.Error();
    window->ConnectAction()->trigger();
    EXPECT_TRUE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->text(), "Connected");

    // And it is watched again: `adb disconnect` takes it away as well.
    m_adb.Disconnect(m_device.Serial());
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }, 2000));
    EXPECT_EQ(window->ConnectionPane()->text(), "Disconnected");
}

// A product whose plug-in needs a module this board lacks: the window says
// which, at once and on each command it greys.
TEST_F(AndroidWindowTest, AProductTheBoardCannotCarrySaysWhichModuleItLacks) {
    UseDemoWorkspace();
    Open();
    ASSERT_TRUE(window->IsConnected());
    Choose("AC912x OTP");
    const std::string lacks = "Set-up failed (KV_BB_NOT_IMPLEMENTED): This board (Virtual ADB Tunnel, " +
                              m_device.Serial() + ") cannot carry GPIO pins, which OTP programming needs";
    EXPECT_EQ(Status(), lacks);
    EXPECT_EQ(Result(), "Not ready | Set-up: Set-up failed (KV_BB_NOT_IMPLEMENTED) \u2014 the plug-in could not set up "
                        "its chip on this board");
    EXPECT_FALSE(Page().BlankCheckButton()->isEnabled());
    EXPECT_EQ(Page().BlankCheckButton()->toolTip().toStdString(), "Blank Check is not offered: " + lacks);
}
