#pragma once
// The board-library exports of libDroidpipe.so, for a caller that links
// the library (Hublane binds them by name, see shared/KVBoardLibrary.h).
// GetBoardCount rebuilds the device list that the others index.

#include "shared/KVBridgeBoard.h"

#define DROIDPIPE_EXPORT extern "C" __attribute__((visibility("default")))

// Lists and probes the Android devices; the number of usable ones.
DROIDPIPE_EXPORT int GetBoardCount(void);
// A new record of the index-th usable device (the default-serial area's
// device first), or null; released with ReleaseBridgeInfo.
DROIDPIPE_EXPORT BRIDGEDEVICEINFO* GetBridgeInfo(int index);
// 0 for null, else frees the record and its texts and answers 1.
DROIDPIPE_EXPORT int ReleaseBridgeInfo(BRIDGEDEVICEINFO* info);
// The index-th device as a connected board, or null.
DROIDPIPE_EXPORT IKVBridgeBoard* ConnectBridgeBoard(int index);
// 0 for null or a board this library did not hand out, else destroys the board and answers 1.
DROIDPIPE_EXPORT int DisconnectBridgeBoard(IKVBridgeBoard* board);
// The library's file version 2.0.4.7 packed: 0x2047.
DROIDPIPE_EXPORT int GetBridgeboardDllVer(void);
// Always null.
DROIDPIPE_EXPORT void* GetPrivateSymbol(void);
// Why the calling thread's last ConnectBridgeBoard answered null ("Android
// device 127.0.0.1:5555: I2C module: Switching to root failed"); "" after
// one that succeeded. Valid until that thread's next ConnectBridgeBoard.
DROIDPIPE_EXPORT const char* GetLastBridgeError(void);
