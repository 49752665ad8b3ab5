#pragma once
// Sends the records a server lacks from a station's records file: oldest
// first, in batches, each batch marked in the file once the server has
// committed it. A batch that reaches the server twice (its mark lost to a
// crash, two senders at once, a server whose records were made anew) is
// kept there once: every record carries its station-unique uid.

#include <cstdint>
#include <string>

#include "omniburn/recordserver/PgSession.h"
#include "omniburn/recordserver/ServerAddress.h"
#include "omniburn/records/RecordsStore.h"

struct UploadPass {
    bool ok = false;
    int64_t sent = 0;      // records handed to the server in this pass
    int64_t stored = 0;    // of those, the ones it did not hold yet
    int64_t pending = -1;  // records that still wait; -1 when the file could not be read
    std::string error;     // why the pass stopped: "records server URL: reason" or "records file PATH: reason"
    bool fileFailed = false;  // the reason is the records file
};

class RecordsUploader {
public:
    // `stopFd` ends every wait on the server at once when it becomes readable (-1: none).
    explicit RecordsUploader(ServerAddress address, int stopFd = -1);

    // One pass over the open `store`. `connectAlways`: connect and prepare
    // the server's schema even when nothing waits. `fromStart`: hand every
    // record of the file to the server again. The pass connects and
    // disconnects.
    UploadPass SendPending(RecordsStore& store, bool connectAlways, bool fromStart = false);

private:
    bool Connect(std::string& error);
    bool SendBatch(RecordsStore& store, int64_t& lastId, UploadPass& pass);
    std::string ServerError(const std::string& reason) const;

    ServerAddress m_address;
    PgSession m_session;
    std::string m_instance;  // of the server's records, as this pass found them
};
