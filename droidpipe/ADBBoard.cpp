/*
 * Sets up and takes down the three adb-backed modules of one device and decides when callers may
 * have them. Construction runs in a fixed order: settings, modules in parallel, slave discovery,
 * connection count. The later steps use the modules without null checks and so depend on the test
 * that follows the threads. What went wrong in these steps is kept in m_problem, and after a
 * failed discovery or join every module is marked failed. The destructor leaves the count first
 * and drops the modules after it.
 */
#include "droidpipe/ADBBoard.h"

#include <cstdio>

#include "droidpipe/DroidpipeSettings.h"
#include "droidpipe/GuardedThread.h"
#include "droidpipe/ResultText.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

CADBBoard::CADBBoard(BRIDGEDEVICEINFO* info) : CKVBoardFrame(info) {
    ReadDroidpipeSettings(DroidpipeIniPath());
    if (!Info()) return;
    // Three shell start-ups at once cost about as long as one. A module
    // whose thread cannot start, or whose set-up throws, stays missing.
    const std::wstring serial = Serial();
    {
        // Each thread fills a member of its own, and `serial` outlives all three; the inner block
        // ends the thread objects before the members are read.
        CGuardedThread i2c([&] { m_i2c = std::make_unique<CADBI2CModule>(serial.c_str()); });
        CGuardedThread ext([&] { m_ext = std::make_unique<CADBExtModule>(serial.c_str()); });
        CGuardedThread regmap([&] { m_regmap = std::make_unique<CRegmapModule>(serial.c_str()); });
    }
    // Past this test all three pointers are set, since IsRunning answers 0 for a missing module.
    if (!IsRunning() || IsADBError()) {
        m_problem = ModuleProblem();
        return;
    }
    // Linux sleeps are fine-grained already: there is no timer resolution
    // to raise for the 1 ms pauses of the shells.
    if (!DiscoverSlaves()) {
        MarkFailed(m_i2c->Problem().empty() ? "the slave discovery failed" : "I2C module: " + KVToNarrow(m_i2c->Problem()));
    } else if (!JoinConnectionCount()) {
        MarkFailed("the device's connection count failed:" + KVToNarrow(m_countProblem));
    }
}

CADBBoard::~CADBBoard() {
    // Must come before the modules go, because leaving may switch the register cache back on
    // through m_regmap.
    LeaveConnectionCount();
    // Each module leaves its own shell (the root shell, then adb's): the
    // three at once take about as long as one, as at construction. One
    // whose thread cannot start leaves after the others.
    {
        CGuardedThread regmap([&] { m_regmap.reset(); });
        CGuardedThread ext([&] { m_ext.reset(); });
        CGuardedThread i2c([&] { m_i2c.reset(); });
    }
    m_regmap.reset();
    m_ext.reset();
    m_i2c.reset();
}

std::wstring CADBBoard::Identity() const { return m_i2c ? m_i2c->Identity() : std::wstring(); }

std::wstring CADBBoard::Serial() const { return KVToWide(Info() && Info()->devicePath ? Info()->devicePath : ""); }

void CADBBoard::LogError(const std::wstring& message) {
    if (m_i2c) m_i2c->LogMsg(message, true);
}

void CADBBoard::OnEntryFailed(const std::string& line) noexcept {
    if (m_i2c)
        m_i2c->LogEntryFailure(line);
    else
        std::fprintf(stderr, "Droidpipe: %s\n", line.c_str());
}

// Two passes, so a missing or failed module is named before a merely ended shell: with the I2C
// shell ended and the regmap module failed, the regmap module is reported.
std::string CADBBoard::ModuleProblem() {
    const std::pair<const char*, CADBModule*> modules[] = {
        {"I2C module", m_i2c.get()}, {"device-control module", m_ext.get()}, {"regmap module", m_regmap.get()}};
    for (const auto& [name, module] : modules) {
        if (!module) return std::string(name) + ": its shell could not be set up (no thread)";
        if (module->IsADBError())
            return std::string(name) + ": " + (module->Problem().empty() ? "its set-up failed" : KVToNarrow(module->Problem()));
    }
    for (const auto& [name, module] : modules)
        if (!module->IsRunning()) return std::string(name) + ": its shell ended";
    return {};
}

void CADBBoard::MarkFailed(const std::string& problem) {
    m_problem = problem;
    // The casts give the list one element type, as the three pointer classes differ.
    for (CADBModule* module : {static_cast<CADBModule*>(m_i2c.get()), static_cast<CADBModule*>(m_ext.get()),
                               static_cast<CADBModule*>(m_regmap.get())})
        if (module) module->SetADBError();
}

bool CADBBoard::DiscoverSlaves() {
    if (m_i2c->ScanSlaveDevices() != KV_BB_SUCCESS) return false;
    for (const auto& [address, directory] : m_i2c->SlaveDirectories()) {
        m_ext->SetSlaveDirectory(address, directory);
        m_regmap->SetSlaveDirectory(address, directory);
    }
    return true;
}

bool CADBBoard::JoinConnectionCount() {
    m_count = std::make_unique<CConnectionCount>(m_i2c->Identity());
    // Only an answer of 1 counts as joined. The first function switches the cache off and hands
    // its result back to the count; the second gathers the count's messages for the problem text.
    return m_count->Join(
                         [this] {
                             const int result = m_regmap->ForceDisableCache();
                             if (result != KV_BB_SUCCESS)
                                 m_countProblem = L" switching the register cache off failed (" +
                                                  KVToWide(ResultName(result)) + L")";
                             return result;
                         },
                         [this](const std::wstring& message) {
                             m_countProblem += message;
                             LogError(message);
                         }) == 1;
}

void CADBBoard::LeaveConnectionCount() {
    if (!m_count) return;
    // After a failed join the modules carry the error mark, so the count is only closed. The cache
    // command is also left out once any of the three shells has ended.
    if (m_count->IsOpen() && !IsADBError())
        m_count->Leave([this] {
            if (IsRunning()) m_regmap->ForceEnableCache();
        });
    m_count->Close();
}

int CADBBoard::IsRunning() {
    if (!m_i2c || !m_ext || !m_regmap) return 0;
    const int i2c = m_i2c->IsRunning();
    return i2c && m_ext->IsRunning() && m_regmap->IsRunning() ? 1 : 0;
}

int CADBBoard::IsADBError() const {
    if (!m_i2c || !m_ext || !m_regmap) return 1;
    return m_i2c->IsADBError() || m_ext->IsADBError() || m_regmap->IsADBError() ? 1 : 0;
}

IKVI2CModule* CADBBoard::OnGetI2CModule() {
    if (!m_i2c) {
        if (!Info()) return nullptr;
        m_i2c = std::make_unique<CADBI2CModule>(Serial().c_str());
    }
    return m_i2c->IsRunning() && !m_i2c->IsADBError() ? m_i2c.get() : nullptr;
}

IKVExtendedModule* CADBBoard::OnGetExtendedModule(const char* name) {
    if (!Info() || !name) return nullptr;
    // IsModule needs an instance, so a missing module is built even when the name turns out not to
    // be its own; a name neither module knows gets null.
    if (!m_ext) m_ext = std::make_unique<CADBExtModule>(Serial().c_str());
    if (m_ext->IsModule(name)) return !m_ext->IsADBError() && m_ext->IsRunning() ? m_ext.get() : nullptr;
    if (!m_regmap) m_regmap = std::make_unique<CRegmapModule>(Serial().c_str());
    if (m_regmap->IsModule(name)) return !m_regmap->IsADBError() && m_regmap->IsRunning() ? m_regmap.get() : nullptr;
    return nullptr;
}

int CADBBoard::OnFirmwareCheck(unsigned int* required, unsigned int* current) {
    // With 0x101 here, a required 0x100 gives 1 and 0x102 gives 0; a null `required` also gives 0,
    // though `current` is still stored.
    if (current) *current = FIRMWARE;
    return required && *required <= FIRMWARE ? 1 : 0;
}

}  // namespace droidpipe
