/*
 * Stores the row of one operation: the records file is tried first and, where Keep does the
 * writing, a spool made from the same path takes what the file refused. Begin and Finish belong
 * together through the record's uid, so the caller passes the same record to both. BeginNumbered
 * talks to the store directly and never spools. A store that failed is closed, except when only
 * the serials ran out, so the next call opens the file afresh.
 */
#include "omniburn/records/RecordKeeper.h"

#include "omniburn/records/ProcessIdentity.h"
#include "omniburn/records/RecordsSpool.h"
#include "omniburn/records/StationIdentity.h"

std::string RecordWrite::Text() const {
    switch (fate) {
    case RecordFate::Deferred: return "RECORD DEFERRED: " + reason;
    case RecordFate::Lost: return "NOT RECORDED: " + reason;
    case RecordFate::Written: break;
    }
    return "";
}

RecordWrite RecordKeeper::Keep(ProductionRecord& record, bool complete) {
    if (record.uid.empty()) record.uid = KVNewRecordUid();
    // A file that failed is tried again at every record: it may have been mended meanwhile.
    if (m_store.IsOpen() || m_store.Open(m_path)) {
        if (complete ? m_store.Complete(record) : m_store.Insert(record)) return {};
    }
    RecordWrite write;
    // Copied before Close, so that the reason does not depend on what closing does to the store's
    // error.
    write.reason = m_store.Error();
    m_store.Close();
    RecordsSpool spool(m_path);
    std::string spoolError;
    if (spool.Append(record, spoolError)) {
        write.fate = RecordFate::Deferred;
        write.reason += " (kept in " + spool.Path() + " until the file takes it)";
    } else {
        write.fate = RecordFate::Lost;
        write.reason += "; spool " + spool.Path() + ": " + spoolError;
    }
    return write;
}

RecordWrite RecordKeeper::Begin(ProductionRecord& record) {
    const ProcessIdentity self = KVThisProcess();
    record.pid = self.pid;
    record.processStart = self.start;
    record.state = RecordState::Running;
    // A record used before may still carry a row id and final order of some file; the new row
    // starts without them.
    record.id = record.seq = 0;
    return Keep(record, false);
}

RecordWrite RecordKeeper::BeginNumbered(ProductionRecord& record, const SerialDraw& draw) {
    const ProcessIdentity self = KVThisProcess();
    record.pid = self.pid;
    record.processStart = self.start;
    record.state = RecordState::Running;
    record.id = record.seq = 0;
    record.serial = -1;
    if (record.uid.empty()) record.uid = KVNewRecordUid();
    if ((m_store.IsOpen() || m_store.Open(m_path)) && m_store.InsertNumbered(record, draw)) return {};
    RecordWrite write;
    write.fate = RecordFate::Lost;
    // Running out of serials is the answer of a file that works, so the store stays open for it;
    // any other failure closes it.
    write.noSerial = m_store.Failure() == RecordsFailure::NoSerial;
    write.reason = m_store.Error();
    if (!write.noSerial) m_store.Close();
    return write;
}

RecordWrite RecordKeeper::Finish(ProductionRecord& record) {
    // Only Running becomes Done; Interrupted set by the caller passes through.
    if (record.state == RecordState::Running) record.state = RecordState::Done;
    return Keep(record, true);
}

void RecordKeeper::Discard(const ProductionRecord& record) {
    if (!record.uid.empty() && (m_store.IsOpen() || m_store.Open(m_path))) m_store.Forget(record.uid);
}

RecordWrite RecordKeeper::Write(ProductionRecord& record) {
    if (record.state == RecordState::Running) record.state = RecordState::Done;
    return Keep(record, false);
}
