// The C exports of libHublane.so (shared/Hublane.h).
#include "shared/Hublane.h"

#include <string>

#include "hublane/BridgeDirectory.h"
#include "hublane/ResultNames.h"

namespace {

// Why this thread's last ConnectToBridge answered null; "" after a success.
thread_local std::string t_lastBridgeError;

}  // namespace

extern "C" {

IKVBridgeBoard* ConnectToBridge(int index) {
    return hublane::CBridgeDirectory::Instance().Connect(index, t_lastBridgeError);
}

const char* GetLastBridgeError(void) { return t_lastBridgeError.c_str(); }

int DisconnectBridge(IKVBridgeBoard* board) { return hublane::CBridgeDirectory::Instance().Disconnect(board); }

const char* Result2String(int code) { return hublane::ResultName(code); }

int GetBridgeCount(void) { return hublane::CBridgeDirectory::Instance().Count(); }

const char* GetBridgeDescription(int index) { return hublane::CBridgeDirectory::Instance().Describe(index); }
}
