#pragma once
// The bridge-board core library (libHublane.so). It finds the boards that
// its board libraries offer, opens one as an IKVBridgeBoard, releases it,
// and names bridge-board result codes.

#include "shared/KVBridgeBoard.h"

extern "C" {

// Opens board `index` (0 is the board the tool opens by default), or null
// when it cannot be opened. Indices run through the board libraries in the
// order Hublane.ini lists them (hublane/README.md). The board stays usable
// until DisconnectBridge.
IKVBridgeBoard* ConnectToBridge(int index);

// Releases a board returned by ConnectToBridge, with its modules, through
// the library that made it. KV_BB_SUCCESS, or KV_BB_BAD_PARAMETER for null
// or a board Hublane did not connect.
int DisconnectBridge(IKVBridgeBoard* board);

// The name of a bridge-board code (-1..-29, 0 or positive); the text lives
// as long as the library.
const char* Result2String(int code);

// Number of boards all board libraries offer now. Asks every library.
int GetBridgeCount(void);

// One narrow line describing board `index`, "board name | device path |
// library | description" (the description only when the board's record has
// one other than its name), or null when there is no such board. The text stays valid
// until the next call of this function.
const char* GetBridgeDescription(int index);

// Every board all board libraries offer now, in board-index order: the line
// GetBridgeDescription would give for each (empty for a board without a
// description), each ended by '\n'. One listing: every library is asked for
// its boards once, where GetBridgeCount and a GetBridgeDescription per board
// would list a library's boards again for each. The text stays valid until
// the next call of this function.
const char* GetBridgeDescriptions(void);

// What the last listing (GetBridgeCount or GetBridgeDescriptions) could
// not list, and the settings the board libraries refused: one line each,
// each ended by '\n' and led by its library ("Droidpipe: no adb server:
// adb server at 127.0.0.1:5038: Connection refused"), "" when there was
// nothing to say. A board list with problems may lack boards. The text
// stays valid until the next call of this function.
const char* GetBridgeProblems(void);

// Why the calling thread's last ConnectToBridge answered null: the board
// library's own reason when it gives one, else Hublane's ("no board 7: 4
// boards are offered"); "" after a connect that succeeded. Valid until the
// calling thread's next call of this function or of ConnectToBridge.
const char* GetLastBridgeError(void);

}
