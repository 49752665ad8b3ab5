// The C exports of libHublane.so (shared/Hublane.h).
#include "shared/Hublane.h"

#include "hublane/BridgeDirectory.h"
#include "hublane/ResultNames.h"

extern "C" {

IKVBridgeBoard* ConnectToBridge(int index) { return hublane::CBridgeDirectory::Instance().Connect(index); }

int DisconnectBridge(IKVBridgeBoard* board) { return hublane::CBridgeDirectory::Instance().Disconnect(board); }

const char* Result2String(int code) { return hublane::ResultName(code); }

int GetBridgeCount(void) { return hublane::CBridgeDirectory::Instance().Count(); }

const char* GetBridgeDescription(int index) { return hublane::CBridgeDirectory::Instance().Describe(index); }

const char* GetBridgeDescriptions(void) { return hublane::CBridgeDirectory::Instance().DescribeAll(); }
}
