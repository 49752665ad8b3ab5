#pragma once
// One production record: one chip operation as a station ran it. Empty
// texts and a board index of -1 are kept as NULL in the file ("not part of
// this operation": no file for a Read, no chip ID for an Erase).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
};

// Which records a query returns. Times are UTC texts as ProductionRecord::time.
struct RecordFilter {
    std::string since;        // at or after (empty: no bound)
    std::string until;        // before (empty: no bound)
    std::string product;      // exactly this product (empty: any)
    bool failedOnly = false;  // result other than 0
    size_t newest = 0;        // of those, only the newest so many (0: all)
    int64_t afterId = 0;      // only records stored after this one (0: any); the station's file only
};
