#pragma once
// The records schema on the server: schema "omniburn" with the table
// "records" (indexed on time, chip ID and station) and the table "schema"
// that holds its version and the identity of this set of records. A newer
// schema is refused; an empty database gets the schema, once, however many
// stations connect to it at the same moment.

#include <string>

#include "omniburn/recordserver/PgSession.h"

enum : int {
    // 1: omniburn.records and omniburn.schema.
    // 2: how a record ended (done or interrupted), lot, work order and
    //    operator, the board's serial and whether it is simulated.
    // 3: serial numbers: each record's serial, and the blocks of serials
    //    the line's stations reserve (omniburn.serial_blocks).
    KV_SERVER_SCHEMA_VERSION = 3,
};

enum class ServerSchemaState {
    Ready,    // the schema of this version is there (made now, or before)
    Missing,  // there is none, and it was not to be made
    Newer,    // a newer Omniburn made it
    Failed,   // the server refused or failed (rights, connection)
};

struct ServerSchema {
    ServerSchemaState state = ServerSchemaState::Failed;
    int version = 0;
    std::string instance;  // the identity of the server's records
    std::string error;
};

// Looks at the connected server's schema; with `create`, makes or upgrades it
// first (which needs the right to create a schema, or to own omniburn's).
ServerSchema KVPrepareServerSchema(PgSession& session, bool create);
