#include "omniburn/recordserver/ServerAddress.h"

#include "omniburn/recordserver/LibPq.h"


#include <cstring>
#include <vector>

namespace {

bool IsSecret(const char* keyword) {
    return std::strcmp(keyword, "password") == 0 || std::strcmp(keyword, "sslpassword") == 0;
}

// Percent-encodes what would change the meaning of a URL part; '/', ',' and
// ':' stay readable, as libpq takes them literally in a query value.
std::string Encoded(const std::string& text, bool inAuthority) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' ||
                           (!inAuthority && (c == '/' || c == ',' || c == ':'));
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The URL of what libpq parsed, every option but the secrets. A single
// network host goes into the authority, anything else (socket folders,
// lists of hosts) into the query, where libpq takes it as well.
std::string Shown(const PQconninfoOption* options) {
    std::string user, host, port, dbname;
    std::vector<std::string> query;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || IsSecret(o->keyword)) continue;
        const std::string keyword = o->keyword, value = o->val;
        if (keyword == "user") user = value;
        else if (keyword == "host") host = value;
        else if (keyword == "port") port = value;
        else if (keyword == "dbname") dbname = value;
        else query.push_back(keyword + "=" + Encoded(value, false));
    }
    std::string authority = user.empty() ? "" : Encoded(user, true) + "@";
    if (!host.empty() && host.find_first_of("/,") == std::string::npos && port.find(',') == std::string::npos) {
        authority += host.find(':') != std::string::npos ? "[" + host + "]" : Encoded(host, true);
        if (!port.empty()) authority += ":" + Encoded(port, true);
    } else {
        if (!port.empty()) query.insert(query.begin(), "port=" + Encoded(port, false));
        if (!host.empty()) query.insert(query.begin(), "host=" + Encoded(host, false));
    }
    std::string url = "postgresql://" + authority + "/" + Encoded(dbname, true);
    for (size_t i = 0; i < query.size(); ++i) url += (i ? "&" : "?") + query[i];
    return url;
}

}  // namespace

ServerAddress KVParseServerAddress(const std::string& setting, const std::string& source, bool passwordAllowed) {
    ServerAddress address;
    address.conninfo = setting;
    address.source = source;
    std::string missing;
    if (!KVLoadLibPq(missing)) {
        address.shown = "(server setting not read)";
        address.error = source + " names a PostgreSQL server, but " + missing;
        return address;
    }
    char* message = nullptr;
    PQconninfoOption* options = kvpq::PQconninfoParse(setting.c_str(), &message);
    if (!options) {
        // libpq's reason may quote the whole setting, password and all: it is not shown.
        kvpq::PQfreemem(message);
        address.shown = "(unreadable server setting)";
        address.error = source + " is not a PostgreSQL connection URL "
                                 "(postgresql://USER@HOST[:PORT]/DATABASE[?sslmode=...]) nor key=value words";
        return address;
    }
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (IsSecret(o->keyword) && o->val && o->val[0]) address.holdsPassword = true;
    address.shown = Shown(options);
    kvpq::PQconninfoFree(options);
    if (address.holdsPassword && !passwordAllowed)
        address.error = source + " holds a password: remove it there and give it in ~/.pgpass (or PGPASSFILE, "
                                 "or PGPASSWORD in the environment); nothing is sent until then";
    return address;
}
