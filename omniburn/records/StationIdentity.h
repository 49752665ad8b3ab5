#pragma once
// Who and where a record comes from, and the identity that makes each
// record unique across every station of a line.

#include <string>

// The host name; "unknown" when the system gives none.
std::string KVStationName();
// The name of the process's user; its number when the user has no name.
std::string KVOsUserName();
// Who logged in on the terminal or session the process runs in (the user
// behind sudo, too): the login name, else LOGNAME or USER, else KVOsUserName.
std::string KVLoginName();
// 32 lower-case hexadecimal digits of 128 random bits.
std::string KVNewRecordUid();
