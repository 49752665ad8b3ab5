/*
 * Loads libpq at run time and fills one function pointer for each libpq call the program makes
 * through kvpq. KVLoadLibPq does the work once per process, whichever thread comes first, and
 * keeps the outcome, so later calls only repeat that answer. The pointers are null until then, so
 * it must have returned true before one of them is called.
 */
#include "omniburn/recordserver/LibPq.h"

#include <dlfcn.h>

#include <mutex>

namespace kvpq {
// Each pointer takes its type from the declaration in libpq-fe.h, so calls through it are checked
// by the compiler like direct ones. decltype doesn't evaluate its operand, so these lines create
// no link-time need for libpq.
decltype(&::PQclear) PQclear = nullptr;
decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
decltype(&::PQconnectPoll) PQconnectPoll = nullptr;
decltype(&::PQconnectStartParams) PQconnectStartParams = nullptr;
decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
decltype(&::PQfinish) PQfinish = nullptr;
decltype(&::PQflush) PQflush = nullptr;
decltype(&::PQfreemem) PQfreemem = nullptr;
decltype(&::PQgetResult) PQgetResult = nullptr;
decltype(&::PQgetisnull) PQgetisnull = nullptr;
decltype(&::PQgetlength) PQgetlength = nullptr;
decltype(&::PQgetvalue) PQgetvalue = nullptr;
decltype(&::PQisBusy) PQisBusy = nullptr;
decltype(&::PQntuples) PQntuples = nullptr;
decltype(&::PQputCopyData) PQputCopyData = nullptr;
decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
decltype(&::PQresultStatus) PQresultStatus = nullptr;
decltype(&::PQsendQuery) PQsendQuery = nullptr;
decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
decltype(&::PQsetSingleRowMode) PQsetSingleRowMode = nullptr;
decltype(&::PQsetnonblocking) PQsetnonblocking = nullptr;
decltype(&::PQsocket) PQsocket = nullptr;
decltype(&::PQstatus) PQstatus = nullptr;
}  // namespace kvpq

namespace {

constexpr const char* LIBRARY = "libpq.so.5";

// Looks up one symbol and stores it with the pointer's own type. Only the first name not found is
// kept in `missing`: if PQflush and PQsocket were both absent, the message would name PQflush,
// which is looked up earlier.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && missing.empty()) missing = name;
    return function != nullptr;
}

}  // namespace

bool KVLoadLibPq(std::string& error) {
    // Concurrent first callers wait in call_once until the load has ended. `failure` is written
    // only inside it, so reading it afterwards needs no lock. A failed load is remembered too and
    // isn't tried again in this process.
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        // Kept open for the process: the pointers outlive every caller.
        void* library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            // dlerror may return null, which std::string must not be given.
            const char* why = dlerror();
            failure = std::string(LIBRARY) + " cannot be loaded: " + (why ? why : "unknown reason");
            return;
        }
        // The lookups go on after a miss, so some pointers may be set although the load as a whole
        // fails. A function added to the header needs its definition above and a line here, or its
        // pointer stays null.
        std::string missing;
        Resolve(library, "PQclear", kvpq::PQclear, missing);
        Resolve(library, "PQcmdTuples", kvpq::PQcmdTuples, missing);
        Resolve(library, "PQconnectPoll", kvpq::PQconnectPoll, missing);
        Resolve(library, "PQconnectStartParams", kvpq::PQconnectStartParams, missing);
        Resolve(library, "PQconninfoFree", kvpq::PQconninfoFree, missing);
        Resolve(library, "PQconninfoParse", kvpq::PQconninfoParse, missing);
        Resolve(library, "PQconsumeInput", kvpq::PQconsumeInput, missing);
        Resolve(library, "PQerrorMessage", kvpq::PQerrorMessage, missing);
        Resolve(library, "PQfinish", kvpq::PQfinish, missing);
        Resolve(library, "PQflush", kvpq::PQflush, missing);
        Resolve(library, "PQfreemem", kvpq::PQfreemem, missing);
        Resolve(library, "PQgetResult", kvpq::PQgetResult, missing);
        Resolve(library, "PQgetisnull", kvpq::PQgetisnull, missing);
        Resolve(library, "PQgetlength", kvpq::PQgetlength, missing);
        Resolve(library, "PQgetvalue", kvpq::PQgetvalue, missing);
        Resolve(library, "PQisBusy", kvpq::PQisBusy, missing);
        Resolve(library, "PQntuples", kvpq::PQntuples, missing);
        Resolve(library, "PQputCopyData", kvpq::PQputCopyData, missing);
        Resolve(library, "PQputCopyEnd", kvpq::PQputCopyEnd, missing);
        Resolve(library, "PQresultErrorField", kvpq::PQresultErrorField, missing);
        Resolve(library, "PQresultErrorMessage", kvpq::PQresultErrorMessage, missing);
        Resolve(library, "PQresultStatus", kvpq::PQresultStatus, missing);
        Resolve(library, "PQsendQuery", kvpq::PQsendQuery, missing);
        Resolve(library, "PQsendQueryParams", kvpq::PQsendQueryParams, missing);
        Resolve(library, "PQsetSingleRowMode", kvpq::PQsetSingleRowMode, missing);
        Resolve(library, "PQsetnonblocking", kvpq::PQsetnonblocking, missing);
        Resolve(library, "PQsocket", kvpq::PQsocket, missing);
        Resolve(library, "PQstatus", kvpq::PQstatus, missing);
        if (!missing.empty()) failure = std::string(LIBRARY) + " lacks " + missing;
    });
    // On success this clears whatever text the caller's string held.
    error = failure;
    return failure.empty();
}
