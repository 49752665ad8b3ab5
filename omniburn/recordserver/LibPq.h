#pragma once
// libpq, opened on first use: a station that names no server never loads it
// (with Kerberos, LDAP and GnuTLS behind it, it costs every process start a
// few milliseconds). Callers reach libpq's functions through these pointers,
// after KVLoadLibPq answered true.

#include <libpq-fe.h>

#include <string>

// Opens libpq once per process; false with the loader's reason when it is
// missing or lacks one of the functions below.
bool KVLoadLibPq(std::string& error);

namespace kvpq {
extern decltype(&::PQclear) PQclear;
extern decltype(&::PQcmdTuples) PQcmdTuples;
extern decltype(&::PQconnectPoll) PQconnectPoll;
extern decltype(&::PQconnectStartParams) PQconnectStartParams;
extern decltype(&::PQconninfoFree) PQconninfoFree;
extern decltype(&::PQconninfoParse) PQconninfoParse;
extern decltype(&::PQconsumeInput) PQconsumeInput;
extern decltype(&::PQerrorMessage) PQerrorMessage;
extern decltype(&::PQfinish) PQfinish;
extern decltype(&::PQflush) PQflush;
extern decltype(&::PQfreemem) PQfreemem;
extern decltype(&::PQgetResult) PQgetResult;
extern decltype(&::PQgetisnull) PQgetisnull;
extern decltype(&::PQgetlength) PQgetlength;
extern decltype(&::PQgetvalue) PQgetvalue;
extern decltype(&::PQisBusy) PQisBusy;
extern decltype(&::PQntuples) PQntuples;
extern decltype(&::PQputCopyData) PQputCopyData;
extern decltype(&::PQputCopyEnd) PQputCopyEnd;
extern decltype(&::PQresultErrorField) PQresultErrorField;
extern decltype(&::PQresultErrorMessage) PQresultErrorMessage;
extern decltype(&::PQresultStatus) PQresultStatus;
extern decltype(&::PQsendQuery) PQsendQuery;
extern decltype(&::PQsendQueryParams) PQsendQueryParams;
extern decltype(&::PQsetSingleRowMode) PQsetSingleRowMode;
extern decltype(&::PQsetnonblocking) PQsetnonblocking;
extern decltype(&::PQsocket) PQsocket;
extern decltype(&::PQstatus) PQstatus;
}  // namespace kvpq
