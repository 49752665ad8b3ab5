#pragma once
// The record keeper of chip operations: the outcome of the operation in
// progress (or the last one), and its production record in the workspace's
// records file. Record before burn: Begin commits the operation's row as
// "running" before anything reaches the chip, Finish completes the same
// row, so that a process that dies in between leaves a row the next opener
// of the file marks "interrupted". A record the file cannot take waits in
// its spool; one that neither takes never stops an operation: the outcome
// says why (recordError, recordDeferred) and the next record tries the
// file again, so that an operator who mends it loses nothing more.
//
// One operation at a time: Begin, then Outcome() for the operation's own
// findings (chip ID, regions read, the plan of a dry run), then Finish (or
// Cancel). A numbered Program's running row waits for its serial: Begin
// leaves it to BeginNumbered, which stores the row and takes the serial in
// one transaction. Called from the thread that runs the operation.

#include <cstdint>
#include <string>
#include <vector>

#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/records/RecordKeeper.h"

class IKVMemProgram;

// What a line tags every record of a station with; empty: not given.
struct RecordTags {
    std::string lot;
    std::string workOrder;
    std::string operatorName;  // who runs the station
};

// What a record tells besides the outcome itself: the host as it stands
// when the operation ends.
struct RecordFacts {
    std::string product;            // empty: no product selected
    IKVMemProgram* plugin = nullptr;  // the loaded plug-in, for its version; null: none
    std::string pluginLibrary;
    bool board = false;             // a board is set (its index and description were given)
    std::string filePath;           // the image the operation used; empty for one that uses none
    std::string fileSha256;
};

class OperationRecorder {
public:
    // Takes the station's name and the operating-system user.
    OperationRecorder();

    // Who runs the host, for its records: "window" or "cli".
    void SetFrontEnd(const std::string& name) { m_frontEnd = name; }
    // The connected board's index, description line, serial (its device
    // path) and whether it is simulated (-1: not known).
    void SetBoardIdentity(int index, const std::string& description, const std::string& serial = "",
                          int simulated = -1) {
        m_boardIndex = index;
        m_boardDescription = description;
        m_boardSerial = serial;
        m_boardSimulated = simulated;
    }
    // The lot, work order and operator of the records from now on.
    void SetTags(const RecordTags& tags) { m_tags = tags; }
    const RecordTags& Tags() const { return m_tags; }
    // The file the records go to; opened at the first record.
    void UseRecordsFile(const std::string& path);
    const std::string& RecordsFile() const { return m_recordsFile; }
    void Close() { m_records.Store().Close(); }

    // A new operation, started now: a fresh outcome named `operation`, and
    // its running row with the facts as they stand, committed (or spooled)
    // before the call returns; with `rowLater`, the row waits for BeginNumbered.
    OperationOutcome& Begin(const std::string& operation, const RecordFacts& facts, bool rowLater = false);
    // The running row Begin left for later, with the next serial of `draw`
    // taken in the same transaction (Outcome().serial). When the write says
    // it was not stored, no serial was taken and the chip must not be
    // touched; Finish then records the operation as it ended.
    RecordWrite BeginNumbered(const RecordFacts& facts, const SerialDraw& draw);
    // The operation ended before anything reached the chip (it could not
    // start): its running row goes again, and nothing is recorded.
    void Cancel();
    // The operation in progress, or the last one.
    OperationOutcome& Outcome() { return m_outcome; }
    const OperationOutcome& Outcome() const { return m_outcome; }
    // Ends it: result, status line, the messages shown during it, its
    // duration and the facts go into the outcome, which is then recorded.
    const OperationOutcome& Finish(int result, const std::string& status, std::vector<std::string> messages,
                                   int64_t durationMs, const RecordFacts& facts);

    // The records file, for the serial pools (omniburn/core/serial); false
    // with why when it cannot be opened.
    bool OpenStore(std::string& why);
    RecordsStore& Store() { return m_records.Store(); }
    const std::string& Station() const { return m_station; }

private:
    // The image the facts name, into the outcome.
    void TakeFile(const RecordFacts& facts);
    // The record of the operation as it stands, with the facts.
    ProductionRecord RecordOf(const RecordFacts& facts) const;
    void Write(const RecordFacts& facts);

    std::string m_frontEnd;
    int m_boardIndex = -1;
    std::string m_boardDescription;
    std::string m_boardSerial;
    int m_boardSimulated = -1;
    std::string m_station;
    std::string m_osUser;
    std::string m_recordsFile;
    RecordTags m_tags;
    RecordKeeper m_records;
    OperationOutcome m_outcome;
    ProductionRecord m_running;  // the row Begin wrote: its uid and process
};
