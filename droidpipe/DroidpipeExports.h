#pragma once
// The board-library exports of libDroidpipe.so, for a caller that links
// the library (Hublane binds them by name, see shared/KVBoardLibrary.h).
// GetBoardCount rebuilds the device list that the others index.

#include "shared/KVBridgeBoard.h"

#define DROIDPIPE_EXPORT extern "C" __attribute__((visibility("default")))

// Lists and probes the Android devices; the number of boards (every device
// adb lists but those that refuse the tunnel, the pinned ones and the
// numbers between them, see droidpipe/BoardNumbering.h).
DROIDPIPE_EXPORT int GetBoardCount(void);
// A new record of board `index` (the default-serial area's device first),
// or null; released with ReleaseBridgeInfo.
DROIDPIPE_EXPORT BRIDGEDEVICEINFO* GetBridgeInfo(int index);
// 0 for null, else frees the record and its texts and answers 1.
DROIDPIPE_EXPORT int ReleaseBridgeInfo(BRIDGEDEVICEINFO* info);
// Board `index` as a connected board, or null: also for a board the last
// listing found not responding, offline, unauthorized or absent (the
// reason says so), and for a device that is no longer the one listed.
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
// What the last GetBoardCount could not list or refused of Droidpipe.ini,
// one line each ("Droidpipe: no adb server: ..."); "" when nothing.
DROIDPIPE_EXPORT const char* GetListingProblems(void);
