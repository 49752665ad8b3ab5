#pragma once
// The records server as a setting names it: a libpq connection URL
// (postgresql://user@host/database?sslmode=verify-full) or key=value words,
// checked by libpq's own parser and shown without its passwords.

#include <string>

struct ServerAddress {
    std::string conninfo;    // as given, for libpq
    std::string shown;       // the same as a URL without password or sslpassword: for every message and log
    std::string source;      // where it was set: "OMNIBURN_RECORDS_SERVER", "/ws/Workspace.ini [Records] Server"
    bool holdsPassword = false;
    std::string error;       // why it cannot be used; empty when it can

    bool Usable() const { return error.empty(); }
};

// `passwordAllowed` is false for a setting kept in a file: a password
// belongs in ~/.pgpass or the environment, and one in the file is refused.
ServerAddress KVParseServerAddress(const std::string& setting, const std::string& source, bool passwordAllowed);
