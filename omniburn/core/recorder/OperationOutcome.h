#pragma once
// What one chip operation came to: the one object that the window
// (OperationEnded), the command-line tool (ProgrammingHost::Run), its JSON
// and the production record all read.

#include <cstdint>
#include <string>
#include <vector>

// One memory-map region as Read read it.
struct ReadRegion {
    std::string name;
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
};

// One block of the program file as a dry run found it, where it would go;
// or several unnamed blocks that follow one another in number and address
// and go to the same regions (the records of a HEX file).
struct PlannedWrite {
    int block = 0;   // the first
    int blocks = 1;  // how many
    std::string name;
    uint32_t start = 0;
    uint32_t length = 0;
    std::vector<std::string> regions;  // the memory-map regions it falls in
};

struct OperationOutcome {
    std::string operation;              // "Program"; empty before the first operation
    int result = 0;
    std::string resultName;
    std::string status;                 // the status line
    bool identityStage = false;         // the result is that of reading or comparing the chip ID
    bool setUpFailed = false;           // the plug-in could not set up its chip on this board: nothing reached it
    std::vector<std::string> messages;  // message texts shown during the operation
    int64_t startedMs = 0;              // UTC
    int64_t durationMs = 0;
    std::string product;
    std::string chipId;                 // read during the operation; empty when none was
    std::string filePath;               // the program file, for the operations that use one
    std::string fileSha256;
    std::vector<ReadRegion> regions;    // Read
    std::vector<PlannedWrite> plan;     // Dry Run
    // The chip's serial number: the one a Program wrote (taken with its
    // running row) or a Verify found, the one a Dry Run would use; -1: none.
    int64_t serial = -1;
    std::string serialText;             // as the chip holds it ("SN000123"), or the number
    // The production record: its row id and uid, or why the file did not
    // take it; then it waits in the spool beside the file (deferred), or is lost.
    bool recorded = false;
    int64_t recordId = 0;
    std::string recordUid;
    std::string recordError;
    bool recordDeferred = false;
    // "RECORD DEFERRED: reason" or "NOT RECORDED: reason"; empty when recorded.
    std::string RecordTrouble() const {
        if (recordError.empty()) return "";
        return (recordDeferred ? "RECORD DEFERRED: " : "NOT RECORDED: ") + recordError;
    }
};
