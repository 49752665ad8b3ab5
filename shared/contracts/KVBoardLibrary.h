#pragma once
// The exports every board library offers the core library, in the order the
// core library calls them: GetBoardCount builds the list that the others
// index; descriptions from GetBridgeInfo go back through ReleaseBridgeInfo;
// a board from ConnectBridgeBoard goes back through DisconnectBridgeBoard
// of the same library.

#include "shared/KVBridgeBoard.h"

extern "C" {
typedef int (*PFN_GetBoardCount)(void);
typedef BRIDGEDEVICEINFO* (*PFN_GetBridgeInfo)(int index);
typedef int (*PFN_ReleaseBridgeInfo)(BRIDGEDEVICEINFO* info);
typedef IKVBridgeBoard* (*PFN_ConnectBridgeBoard)(int index);
typedef int (*PFN_DisconnectBridgeBoard)(IKVBridgeBoard* board);
typedef int (*PFN_GetBridgeboardDllVer)(void);
typedef void* (*PFN_GetPrivateSymbol)(void);

// Optional eighth export: why the calling thread's last ConnectBridgeBoard
// answered null ("board 0 is held by process 10575"), or "" when it gave no
// reason. Narrow text owned by the library, valid until that thread's next
// call into it. A library without it is still loaded.
typedef const char* (*PFN_GetLastBridgeError)(void);

// Optional ninth export: what the last GetBoardCount could not list, and
// the library's settings it refused, one line each, each naming what it is
// about ("no adb server: adb server at 127.0.0.1:5038: Connection
// refused", "I2cdev.ini: [Main] BoardCount=65 is above 64 ..."), or ""
// when there was nothing to say. Narrow text owned by the library, valid
// until its next GetBoardCount. A library without it is still loaded.
typedef const char* (*PFN_GetListingProblems)(void);
}

#define KV_EXPORT_GET_BOARD_COUNT "GetBoardCount"
#define KV_EXPORT_GET_BRIDGE_INFO "GetBridgeInfo"
#define KV_EXPORT_RELEASE_BRIDGE_INFO "ReleaseBridgeInfo"
#define KV_EXPORT_CONNECT_BRIDGE_BOARD "ConnectBridgeBoard"
#define KV_EXPORT_DISCONNECT_BRIDGE_BOARD "DisconnectBridgeBoard"
#define KV_EXPORT_GET_BRIDGEBOARD_DLL_VER "GetBridgeboardDllVer"
#define KV_EXPORT_GET_PRIVATE_SYMBOL "GetPrivateSymbol"
#define KV_EXPORT_GET_LAST_BRIDGE_ERROR "GetLastBridgeError"
#define KV_EXPORT_GET_LISTING_PROBLEMS "GetListingProblems"
