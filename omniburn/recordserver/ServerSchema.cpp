/*
 * Finds out which version of the records schema a PostgreSQL server holds and, when the caller
 * allows it, creates or upgrades it. The first look takes no lock. Only when the schema is absent
 * or older does a transaction start, take an advisory lock, look again and run the steps still to
 * be done. The session carries the error text and SQLSTATE from one helper to the next, and the
 * message for the user is chosen last, from the final state.
 */
#include "omniburn/recordserver/ServerSchema.h"

#include <cstdlib>

namespace {

// Given to each call on the session, so it also covers the wait for a lock that another station
// holds.
constexpr auto kTimeout = std::chrono::seconds(60);
// Every station that finds no schema takes this lock before it makes one.
constexpr const char* kLock = "SELECT pg_advisory_xact_lock(7949480237650521683)";

// kSteps[n - 1] takes the schema from version n - 1 to n, so a new step goes at the end, together
// with a higher KV_SERVER_SCHEMA_VERSION. Editing an old step has no effect on servers that have
// already run it. Step 1 inserts the row of omniburn.schema with version 0 and a random instance;
// Make sets the real version once the steps are through.
const char* const kSteps[KV_SERVER_SCHEMA_VERSION] = {
    // 1
    "CREATE SCHEMA IF NOT EXISTS omniburn;"
    "CREATE TABLE omniburn.schema ("
    " version integer NOT NULL,"
    " instance text NOT NULL,"
    " created timestamptz NOT NULL DEFAULT now());"
    "CREATE TABLE omniburn.records ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " uid text NOT NULL CONSTRAINT records_uid UNIQUE,"
    " time timestamptz(3) NOT NULL,"
    " station text NOT NULL,"
    " os_user text NOT NULL,"
    " front_end text NOT NULL,"
    " product text,"
    " plugin_library text,"
    " plugin_version text,"
    " board_index integer,"
    " board text,"
    " chip_id text,"
    " file_path text,"
    " file_sha256 text,"
    " operation text NOT NULL,"
    " result integer NOT NULL,"
    " result_name text NOT NULL,"
    " status text NOT NULL,"
    " messages jsonb NOT NULL DEFAULT '[]',"
    " duration_ms bigint NOT NULL,"
    " station_id bigint,"
    " received timestamptz NOT NULL DEFAULT now());"
    "CREATE INDEX records_time ON omniburn.records (time);"
    "CREATE INDEX records_chip_id ON omniburn.records (chip_id);"
    "CREATE INDEX records_station ON omniburn.records (station, time);"
    "INSERT INTO omniburn.schema (version, instance) VALUES (0, md5(random()::text || clock_timestamp()::text));",
    // 2
    "ALTER TABLE omniburn.records"
    " ADD COLUMN state text NOT NULL DEFAULT 'done',"
    " ADD COLUMN lot text,"
    " ADD COLUMN work_order text,"
    " ADD COLUMN \"operator\" text,"
    " ADD COLUMN board_serial text,"
    " ADD COLUMN simulated boolean;"
    "CREATE INDEX records_lot ON omniburn.records (lot, time);",
    // 3
    "ALTER TABLE omniburn.records ADD COLUMN serial bigint;"
    "CREATE INDEX records_serial ON omniburn.records (product, serial) WHERE serial IS NOT NULL;"
    "CREATE TABLE omniburn.serial_blocks ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " product text NOT NULL,"
    " first bigint NOT NULL,"
    " last bigint NOT NULL,"
    " step bigint NOT NULL,"
    " station text NOT NULL,"
    " owner text NOT NULL,"
    " reserved timestamptz NOT NULL DEFAULT now(),"
    " CHECK (first <= last AND step > 0));"
    "CREATE INDEX serial_blocks_product ON omniburn.serial_blocks (product, last);",
};

// The state stays Failed, which is the default of ServerSchema.
ServerSchema Failed(PgSession& session) {
    ServerSchema schema;
    schema.error = session.Error();
    return schema;
}

// Only these two codes mean that the schema is absent. Any other error, such as a lack of rights,
// remains a failure and does not lead to an attempt to create it.
bool IsMissing(const PgSession& session) {
    // undefined_table, invalid_schema_name
    return session.SqlState() == "42P01" || session.SqlState() == "3F000";
}

// The version and instance as the server holds them; Missing when it holds none.
ServerSchema Look(PgSession& session) {
    ServerSchema schema;
    bool found = false;
    const bool ok = session.Exec("SELECT version, instance FROM omniburn.schema ORDER BY version DESC LIMIT 1", {},
                                 kTimeout, [&](const PgRow& row) {
                                     schema.version = static_cast<int>(std::strtol(row.Text(0).c_str(), nullptr, 10));
                                     schema.instance = row.Text(1);
                                     found = true;
                                 });
    if (!ok && IsMissing(session)) {
        schema.state = ServerSchemaState::Missing;
        return schema;
    }
    if (!ok) return Failed(session);
    // Ready covers older versions too: with 3 as the known version, a stored 2 is Ready and a
    // stored 4 is Newer. Callers compare the number themselves.
    schema.state = !found ? ServerSchemaState::Missing
                   : schema.version > KV_SERVER_SCHEMA_VERSION ? ServerSchemaState::Newer
                                                               : ServerSchemaState::Ready;
    return schema;
}

// Makes or upgrades the schema under the lock, reading the version again there.
ServerSchema Make(PgSession& session) {
    // The lock belongs to the transaction, so COMMIT, ROLLBACK or a lost connection releases it.
    if (!session.ExecScript("BEGIN", kTimeout) || !session.Exec(kLock, {}, kTimeout)) return Failed(session);
    auto rollback = [&] {
        // The error is copied first, because ROLLBACK runs on the same session.
        ServerSchema failed = Failed(session);
        if (session.IsOpen()) session.ExecScript("ROLLBACK", kTimeout);
        return failed;
    };
    bool exists = false;
    // to_regclass yields NULL for an absent table, whereas selecting from it would raise an error
    // and abort the open transaction.
    if (!session.Exec("SELECT to_regclass('omniburn.schema') IS NOT NULL", {}, kTimeout,
                      [&](const PgRow& row) { exists = row.Text(0) == "t"; }))
        return rollback();
    int version = 0;
    if (exists) {
        const ServerSchema now = Look(session);
        if (now.state == ServerSchemaState::Failed) return rollback();
        version = now.version;
        // Another station may have done the work while this one waited for the lock. Nothing has
        // been changed here, so ROLLBACK merely ends the transaction.
        if (now.state != ServerSchemaState::Ready || version == KV_SERVER_SCHEMA_VERSION) {
            session.ExecScript("ROLLBACK", kTimeout);
            return now;
        }
    }
    // An empty server counts as version 0 and runs steps 1 to 3; one at version 2 runs only
    // kSteps[2].
    for (int step = version + 1; step <= KV_SERVER_SCHEMA_VERSION; ++step)
        if (!session.ExecScript(kSteps[step - 1], kTimeout)) return rollback();
    // The number is committed together with the steps, so a failure halfway leaves the old schema
    // with its old number.
    if (!session.Exec("UPDATE omniburn.schema SET version = $1::integer", {{0, std::to_string(KV_SERVER_SCHEMA_VERSION)}},
                      kTimeout) ||
        !session.ExecScript("COMMIT", kTimeout))
        return rollback();
    // Read back because the server itself generated the instance in step 1; an upgrade leaves it
    // unchanged.
    return Look(session);
}

}  // namespace

ServerSchema KVPrepareServerSchema(PgSession& session, bool create) {
    ServerSchema schema = Look(session);
    // An older schema is of no use without the upgrade. The error is left empty here, which is how
    // the switch below tells this case from a server failure, whose own text is kept.
    if (schema.state == ServerSchemaState::Ready && schema.version < KV_SERVER_SCHEMA_VERSION && !create)
        schema.state = ServerSchemaState::Failed;
    if (create && (schema.state == ServerSchemaState::Missing ||
                   (schema.state == ServerSchemaState::Ready && schema.version < KV_SERVER_SCHEMA_VERSION)))
        schema = Make(session);
    switch (schema.state) {
    case ServerSchemaState::Newer:
        schema.error = "its records schema omniburn is version " + std::to_string(schema.version) +
                       ", newer than version " + std::to_string(KV_SERVER_SCHEMA_VERSION) +
                       ", the newest this Omniburn knows; nothing is sent (update Omniburn on this station)";
        break;
    case ServerSchemaState::Missing:
        schema.error = "it has no records yet (no schema omniburn)";
        break;
    case ServerSchemaState::Failed:
        if (schema.error.empty())
            schema.error = "its records schema omniburn is version " + std::to_string(schema.version) +
                           ", older than this Omniburn's; a station with the right to upgrade it must send first";
        break;
    case ServerSchemaState::Ready:
        break;
    }
    return schema;
}
