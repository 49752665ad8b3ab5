// The seven board-library exports of libDroidpipe.so (shared/KVBoardLibrary.h)
// and what they share across the library: the device list, the boards
// handed out and the default-serial area. The exports must not be called
// concurrently.
#include <cstdio>

#include "droidpipe/ADBBoard.h"
#include "droidpipe/AdbDeviceList.h"
#include "droidpipe/BridgeInfo.h"
#include "droidpipe/DefaultSerialArea.h"
#include "droidpipe/DroidpipeExports.h"
#include "droidpipe/ResourceManager.h"
#include "shared/PackedVersion.h"
#include "shared/TextConvert.h"

using namespace droidpipe;

namespace {

// Made when the library is loaded, which clears the area. A library that
// cannot have it offers no boards (a Linux library cannot refuse to load).
class CLibraryState {
public:
    CLibraryState() {
        if (!m_defaultSerial.Open())
            std::fprintf(stderr, "Droidpipe: cannot open the shared memory %s; no Android device is offered\n",
                         m_defaultSerial.Path().c_str());
    }
    CDefaultSerialArea& DefaultSerial() { return m_defaultSerial; }
    CAdbDeviceList& Devices() { return m_devices; }

private:
    CDefaultSerialArea m_defaultSerial;
    CAdbDeviceList m_devices;
};

CLibraryState g_library;

// Made on the first connection, so that it goes first when the library is
// unloaded, while everything the boards need to leave is still there.
CResourceManager& Resources() {
    static CResourceManager resources;
    return resources;
}

}  // namespace

int GetBoardCount(void) {
    if (!g_library.DefaultSerial().IsOpen()) return 0;
    try {
        return g_library.Devices().Rebuild();
    } catch (...) {
        return 0;
    }
}

BRIDGEDEVICEINFO* GetBridgeInfo(int index) {
    try {
        CAdbDeviceList& devices = g_library.Devices();
        devices.PreferFirst(KVToWide(g_library.DefaultSerial().Read()));
        const CKVAdbInfo* record = devices.Record(index);
        return record ? NewBridgeInfo(KVToNarrow(record->serial), index) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

int ReleaseBridgeInfo(BRIDGEDEVICEINFO* info) {
    if (!info) return 0;
    FreeBridgeInfo(info);
    return 1;
}

IKVBridgeBoard* ConnectBridgeBoard(int index) {
    try {
        BRIDGEDEVICEINFO* info = GetBridgeInfo(index);
        if (!info) return nullptr;
        auto* board = new CADBBoard(info);
        if (board->IsRunning() && !board->IsADBError()) {
            Resources().Add(board);
            return board;
        }
        delete board;
    } catch (...) {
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
