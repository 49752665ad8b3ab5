// The C exports of libHublane.so (shared/Hublane.h).
#include "shared/Hublane.h"

#include <string>

#include "hublane/BridgeDirectory.h"
#include "shared/common/PerThreadText.h"
#include "hublane/ResultNames.h"

namespace {

// Why each thread's last ConnectToBridge answered null; nothing after a success.
KVPerThreadText g_lastBridgeError;

}  // namespace

extern "C" {

IKVBridgeBoard* ConnectToBridge(int index) {
    std::string reason;
    IKVBridgeBoard* board = hublane::CBridgeDirectory::Instance().Connect(index, reason);
    try {
        // Kept per thread, so a failed connect on another thread cannot replace the reason before
        // this one reads it. Storing it may throw; the catch keeps that from crossing the C
        // interface, and the board is still returned.
        g_lastBridgeError.Set(board ? std::string() : std::move(reason));
    } catch (...) {
    }
    return board;
}

const char* GetLastBridgeError(void) { return g_lastBridgeError.Get(); }

int DisconnectBridge(IKVBridgeBoard* board) { return hublane::CBridgeDirectory::Instance().Disconnect(board); }

const char* Result2String(int code) { return hublane::ResultName(code); }

int GetBridgeCount(void) { return hublane::CBridgeDirectory::Instance().Count(); }

// The text holds until the next GetBridgeDescription from any thread; null for an index that no
// library holds.
const char* GetBridgeDescription(int index) { return hublane::CBridgeDirectory::Instance().Describe(index); }

const char* GetBridgeDescriptions(void) { return hublane::CBridgeDirectory::Instance().DescribeAll(); }

const char* GetBridgeProblems(void) { return hublane::CBridgeDirectory::Instance().Problems(); }
}
