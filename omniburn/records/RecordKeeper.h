#pragma once
// A station's records written so that none is dropped: into the records
// file when it takes them within its wait, else into the spool beside it
// (RecordsSpool.h), from where the next write that succeeds moves them in.
// Only when neither can be written is a record lost.
//
// Record before burn: Begin stores the operation's row as "running" before
// the chip is touched; Finish makes the same row final. A process that dies
// between the two leaves the row running, and the next opener of the file
// marks it interrupted.

#include <string>

#include "omniburn/records/ProductionRecord.h"
#include "omniburn/records/RecordsStore.h"

enum class RecordFate {
    Written,   // in the records file
    Deferred,  // in the spool: "RECORD DEFERRED: <reason>"
    Lost,      // neither: "NOT RECORDED: <reason>"
};

struct RecordWrite {
    RecordFate fate = RecordFate::Written;
    std::string reason;  // why the file did not take it (and, when lost, why the spool did not)
    bool noSerial = false;  // BeginNumbered: the pool had no serial left
    // "RECORD DEFERRED: reason" or "NOT RECORDED: reason"; empty when written.
    std::string Text() const;
};

class RecordKeeper {
public:
    RecordKeeper() = default;
    explicit RecordKeeper(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    // Another file from the next record on.
    void SetPath(std::string path) {
        m_store.Close();
        m_path = std::move(path);
    }
    // The operation's row, running: uid (made when empty), this process's
    // id and start, state running. The record keeps them for Finish.
    RecordWrite Begin(ProductionRecord& record);
    // Begin for a numbered Program: the running row with the next serial of
    // `draw` (record.serial), in one transaction of the file. Never spooled:
    // a serial is taken in the file or not at all, and a Program that got
    // none must not touch its chip (Lost, with the reason).
    RecordWrite BeginNumbered(ProductionRecord& record, const SerialDraw& draw);
    // The same row with its result: state done (or interrupted, as given).
    RecordWrite Finish(ProductionRecord& record);
    // A record that is final at once (an operation that could not start).
    RecordWrite Write(ProductionRecord& record);
    // The running row of an operation that never started goes again (from
    // the file; one in the spool stays, and is marked interrupted later).
    void Discard(const ProductionRecord& record);
    // The file, opened on first use and again after it failed.
    RecordsStore& Store() { return m_store; }

private:
    RecordWrite Keep(ProductionRecord& record, bool complete);

    std::string m_path;
    RecordsStore m_store;
};
