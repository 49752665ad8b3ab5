#pragma once
// Where a record goes when the records file cannot take it (locked past the
// wait, the disk full, read-only, damaged): an append-only file beside it,
// PATH.spool, one record a line, each on the disk (fsync) before the
// operation is reported. The next write to the file that succeeds moves
// every spooled record into it; the records' uids make that idempotent, so
// a move cut short by a crash is simply done again.
//
// Writers append under a shared lock; a move takes the exclusive lock, so
// nothing is appended between its reading and its emptying of the spool.
// The spool is emptied, never removed: a writer that opened it keeps
// appending to the file everyone else sees.

#include <functional>
#include <string>
#include <vector>

#include "omniburn/records/ProductionRecord.h"

class RecordsSpool {
public:
    explicit RecordsSpool(std::string recordsFile);

    const std::string& Path() const { return m_path; }
    // Appends the record and waits for the disk. False with the reason ("the
    // disk is full", "Permission denied"); nothing is left of a failed append.
    bool Append(const ProductionRecord& record, std::string& error);
    // Whether anything waits in the spool.
    bool Waiting() const;
    // Hands every spooled record to `store` under the exclusive lock, and
    // empties the spool once `store` says they are in the file. Lines that
    // hold no record (one cut short) are skipped. False with the reason when
    // the spool could not be read or emptied, or `store` failed.
    bool Move(const std::function<bool(const std::vector<ProductionRecord>&)>& store, std::string& error);

private:
    std::string m_path;
};

// The reason of a failed system call: "the disk is full" for ENOSPC and
// EDQUOT, else the system's text.
std::string KVSystemErrorText(int error);
