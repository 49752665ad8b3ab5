#pragma once
// One production record: one chip operation as a station ran it. Empty
// texts and a board index of -1 are kept as NULL in the file ("not part of
// this operation": no file for a Read, no chip ID for an Erase).
//
// A record is written twice: "running" before the plug-in is first called,
// and "done" with its result when the operation ends, in the same row (its
// uid). A process that dies in between leaves the row "running" until the
// next opener of the file finds the process gone and marks it "interrupted".

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class RecordState { Running, Done, Interrupted };

// "running", "done", "interrupted", as the file keeps them.
const char* KVRecordStateName(RecordState state);
// False for any other text.
bool KVRecordStateOf(const std::string& text, RecordState& state);

struct ProductionRecord {
    int64_t id = 0;              // row id in this station's file; 0 until stored
    std::string uid;             // 32 hexadecimal digits, unique across stations: what an upload is keyed on
    std::string time;            // when the operation started, UTC: "2025-03-04T12:34:56.789Z"
    std::string station;         // host name
    std::string osUser;
    std::string frontEnd;        // "window" or "cli"
    std::string product;
    std::string pluginLibrary;   // the plug-in library file
    std::string pluginVersion;   // "1.0.0.0", from the plug-in's self-description
    int boardIndex = -1;
    std::string board;           // the board's description line
    std::string chipId;          // the chip ID read during the operation
    std::string filePath;        // the program file the operation used
    std::string fileSha256;      // SHA-256 of that file's bytes as loaded, lower-case hexadecimal
    std::string operation;       // "Program", "Verify", "Dry Run", ...
    int result = 0;
    std::string resultName;
    std::string status;          // the status line
    std::vector<std::string> messages;  // the message texts shown during the operation, in order
    int64_t durationMs = 0;
    RecordState state = RecordState::Done;
    // What the line tags its work with (empty: not given).
    std::string lot;
    std::string workOrder;
    std::string operatorName;    // who ran it; the command line's default is the login name
    // The board as it names itself: its serial number, and whether it is a
    // simulation (-1: not known, 0: real hardware, 1: simulated).
    std::string boardSerial;
    int simulated = -1;
    // The process that wrote the row while it ran: its id and start, so that
    // a reused id is not taken for it. 0 and empty when not known.
    int64_t pid = 0;
    std::string processStart;
    // The order records became final in (done or interrupted), which is
    // what an upload follows; 0 while running.
    int64_t seq = 0;
    // The serial number the operation wrote into the chip (Program) or found
    // there (Verify); -1 for none. A Program's serial is taken with its
    // running row and is never given again, whatever the Program came to.
    int64_t serial = -1;
};

// Which records a query returns. Times are UTC texts as ProductionRecord::time.
struct RecordFilter {
    std::string since;        // at or after (empty: no bound)
    std::string until;        // before (empty: no bound)
    std::string product;      // exactly this product (empty: any)
    std::string lot;          // exactly this lot (empty: any)
    std::string workOrder;    // exactly this work order (empty: any)
    std::string operatorName; // exactly this operator (empty: any)
    std::string operation;    // exactly this operation (empty: any)
    bool failedOnly = false;  // ended with a result other than 0, or interrupted (never a running one)
    size_t newest = 0;        // of those, only the newest so many (0: all)
    int64_t afterSeq = -1;    // only final records that became final after this one (-1: any record); the station's file only
    int64_t serial = -1;      // only those with this serial number (-1: any)
};
