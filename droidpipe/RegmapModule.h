#pragma once
// Control of the kernel register-map driver of each slave device (block
// mode, register cache, I/O log) through the driver's "block",
// "cache_mode" and "io_log" files, on this module's own root shell. The
// board switches the register cache off with it while a device is
// connected and back on afterwards.

#include <string>
#include <utility>
#include <vector>

#include "droidpipe/ADBModule.h"
#include "boardframe/RegmapModuleFrame.h"

namespace droidpipe {

class CRegmapModule : public CKVRegmapModuleFrame, public CADBModule {
public:
    // Opens the log "Regmap" (when IS_LOG is set), starts the shell,
    // switches to root, changes into the driver's folder and learns the
    // supported modes from the first device's "support_mode"; the first
    // step that fails leaves the module failed.
    explicit CRegmapModule(const wchar_t* serial);
    ~CRegmapModule() override;

    // Supported modes: name and the number written to select it, in listing order.
    using ModeTable = std::vector<std::pair<std::wstring, int>>;
    const ModeTable& BlockModes() const { return m_blockModes; }
    const ModeTable& CacheModes() const { return m_cacheModes; }

protected:
    int OnSetBlockMode(unsigned char slave, const wchar_t* mode) override;
    int OnSetCacheMode(unsigned char slave, const wchar_t* mode) override;
    int OnScanBlockMode(unsigned char slave) override;
    // The index-th block mode in the order "support_mode" lists them, or null.
    const wchar_t* OnGetBlockMode(int index) override;
    // The block mode the last successful ScanBlockMode found, or null.
    const wchar_t* OnGetBlockMode() override;
    int OnScanCacheMode(unsigned char slave) override;
    const wchar_t* OnGetCacheMode(int index) override;
    const wchar_t* OnGetCacheMode() override;
    // "CACHE_WR_THROUGH" / "CACHE_DISABLE" for every discovered device, in
    // ascending address order; the first failure stops and is returned.
    int OnForceEnableCache() override;
    int OnForceDisableCache() override;
    int OnGetBlockModeCount() override;
    int OnGetCacheModeCount() override;
    int OnEnableIOLog(unsigned char slave) override;
    int OnDisableIOLog(unsigned char slave) override;
    void OnEntryFailed(const std::string& line) noexcept override { LogEntryFailure(line); }

private:
    // Reads "support_mode" of the first device the driver lists; false when the shell did not answer.
    bool LearnModes();
    int SetMode(const ModeTable& modes, const wchar_t* file, const char* operation, unsigned char slave,
                const wchar_t* mode);
    // Reads a mode file: the text from `marker` to the line's end, then
    // from `nameMarker` on when that is in it.
    int ScanMode(const wchar_t* file, const wchar_t* marker, const wchar_t* nameMarker, const char* operation,
                 unsigned char slave, std::wstring& current, bool& known);
    int WriteIOLog(unsigned char slave, int value, const char* operation);
    const wchar_t* Listed(const ModeTable& modes, int index, std::wstring& listed);

    ModeTable m_blockModes;
    ModeTable m_cacheModes;
    std::wstring m_currentBlock, m_currentCache, m_listedBlock, m_listedCache;
    bool m_hasCurrentBlock = false, m_hasCurrentCache = false;
};

}  // namespace droidpipe
