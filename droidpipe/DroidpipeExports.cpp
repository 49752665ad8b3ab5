// The board-library exports of libDroidpipe.so (shared/KVBoardLibrary.h)
// and what they share across the library: the device list, the boards
// handed out and the default-serial area. The exports must not be called
// concurrently; the reason of a failed connection is kept per thread.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "droidpipe/ADBBoard.h"
#include "droidpipe/AdbDeviceList.h"
#include "droidpipe/BridgeInfo.h"
#include "droidpipe/DefaultSerialArea.h"
#include "droidpipe/DroidpipeExports.h"
#include "droidpipe/ResourceManager.h"
#include "shared/common/PackedVersion.h"
#include "shared/common/TextConvert.h"

using namespace droidpipe;

namespace {

// Nothing is made, nor even named, when the library is loaded: the
// default-serial area is named and joined on its first use (which clears
// it), in the shared-object folder of that moment, and left when the
// library goes.
class CLibraryState {
public:
    // The serial another program of this user wants listed first, or empty.
    std::string DefaultSerial() {
        if (!m_defaultSerial) m_defaultSerial = std::make_unique<CDefaultSerialArea>();
        const std::string serial = m_defaultSerial->Read();
        if (!m_defaultSerial->IsOpen() && !m_told) {
            m_told = true;
            std::fprintf(stderr, "Droidpipe: cannot open the shared memory %s; no device is listed first\n",
                         m_defaultSerial->Path().c_str());
        }
        return serial;
    }
    CAdbDeviceList& Devices() { return m_devices; }
    // The last listing's problems, one line each.
    const char* Problems() {
        m_problems.clear();
        for (const std::wstring& problem : m_devices.Problems()) m_problems += "Droidpipe: " + KVToNarrow(problem) + "\n";
        return m_problems.c_str();
    }

private:
    std::unique_ptr<CDefaultSerialArea> m_defaultSerial;
    CAdbDeviceList m_devices;
    std::string m_problems;
    bool m_told = false;
};

CLibraryState g_library;

// Why this thread's last ConnectBridgeBoard answered null. A plain buffer:
// a thread_local with a destructor would keep dlclose from unloading the
// library, and with it from releasing the boards nobody released.
thread_local char t_lastError[512];

void SetLastError(const std::string& text) { KVCopyNarrow(t_lastError, sizeof t_lastError, text); }

// Made on the first connection, so that it goes first when the library is
// unloaded, while everything the boards need to leave is still there.
CResourceManager& Resources() {
    static CResourceManager resources;
    return resources;
}

}  // namespace

int GetBoardCount(void) {
    try {
        return g_library.Devices().Rebuild();
    } catch (...) {
        return 0;
    }
}

BRIDGEDEVICEINFO* GetBridgeInfo(int index) {
    try {
        CAdbDeviceList& devices = g_library.Devices();
        devices.PreferFirst(KVToWide(g_library.DefaultSerial()));
        const CKVAdbInfo* record = devices.Record(index);
        return record ? NewBridgeInfo(KVToNarrow(record->serial), index, KVToNarrow(record->Summary())) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

int ReleaseBridgeInfo(BRIDGEDEVICEINFO* info) {
    if (!info) return 0;
    KVFreeBridgeInfo(info);
    return 1;
}

IKVBridgeBoard* ConnectBridgeBoard(int index) {
    SetLastError("");
    std::string device = "Android device " + std::to_string(index);
    try {
        BRIDGEDEVICEINFO* info = GetBridgeInfo(index);
        if (!info) {
            const int count = g_library.Devices().Count();
            SetLastError("no " + device + ": the last listing found " + std::to_string(count) +
                         (count == 1 ? " board" : " boards"));
            return nullptr;
        }
        // Board numbers stand for devices: one that cannot be had now fails
        // with its reason, never with another device.
        const CKVAdbInfo& listed = *g_library.Devices().Record(index);
        device = "Android device " + std::string(info->devicePath ? info->devicePath : "");
        if (listed.condition != BOARD_USABLE) {
            SetLastError((listed.serial.empty() ? "Android board " + std::to_string(index) : device) + ": " +
                         KVToNarrow(listed.ConditionText()));
            ReleaseBridgeInfo(info);
            return nullptr;
        }
        auto* board = new CADBBoard(info);
        if (board->IsRunning() && !board->IsADBError()) {
            if (listed.identityAsked && board->Identity() != listed.identity) {
                SetLastError(device + ": it is now the device " + KVToNarrow(board->Identity()) + ", not " +
                             KVToNarrow(listed.identity) + " as listed; list the boards again");
                delete board;
                return nullptr;
            }
            Resources().Add(board);
            return board;
        }
        SetLastError(device + ": " + (board->Problem().empty() ? "its shells ended" : board->Problem()));
        delete board;
    } catch (const std::exception& e) {
        SetLastError(device + ": " + e.what());
    } catch (...) {
        SetLastError(device + ": the connection failed");
    }
    return nullptr;
}

int DisconnectBridgeBoard(IKVBridgeBoard* board) {
    IManagedResource* resource = Resources().Release(board);
    if (!resource) return 0;
    delete resource;
    return 1;
}

int GetBridgeboardDllVer(void) {
    return static_cast<int>(KVPackVersion(OMNIBURN_FILE_VERSION));
}

void* GetPrivateSymbol(void) { return nullptr; }

const char* GetLastBridgeError(void) { return t_lastError; }

const char* GetListingProblems(void) {
    try {
        return g_library.Problems();
    } catch (...) {
        return "";
    }
}
