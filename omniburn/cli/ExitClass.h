#pragma once
// The exit status of omniburn-cli by class of failure, so that a script can
// branch on what went wrong. A failure never exits 0.

enum : int {
    CLI_EXIT_SUCCESS = 0,
    CLI_EXIT_OPERATION = 1,  // the chip operation failed: program, verify, erase, read, blank check mismatch
    CLI_EXIT_USAGE = 2,      // the command line, or a workspace or product that cannot serve it
    CLI_EXIT_FILE = 3,       // the program file: load, save, digest, a block the chip has no room for
    CLI_EXIT_BOARD = 4,      // the board: none, connect refused, bus and board codes KV_BB_*
    CLI_EXIT_IDENTITY = 5,   // the chip's identity: no chip, ID mismatch, detect with none or several
    CLI_EXIT_RECORDS = 6,    // the records file: the operation's record not written, or the file unreadable
};

// The class of a result code: 0 success; the board's codes (-1..-29 and
// positive, KVIsBridgeBoardCode) the board; the program file's
// (-30..-62, KVIsProgramFileCode) and -70 the file, but -62, -71 and -77
// the chip's identity;
// every other code the operation. While the chip ID is read (`readingId`),
// a board that finds no device at the chip's address means no chip: the
// chip's identity too.
int KVExitClassOf(int result, bool readingId = false);

// "success", "operation", "usage", "file", "board", "identity", "records".
const char* KVExitClassName(int exitClass);
