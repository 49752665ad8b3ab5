/*
 * Sorts result codes into the few exit classes a script can branch on, and gives those classes the
 * names that appear in JSON output.
 */
#include "omniburn/cli/ExitClass.h"

#include "shared/KVResult.h"

int KVExitClassOf(int result, bool readingId) {
    if (result == 0) return CLI_EXIT_SUCCESS;
    // Must come before the general board test, which would report an empty socket as a board
    // failure.
    if (readingId && (result == KV_BB_ADDRESS_NACK || result == KV_BB_SLAVE_DEVICE_NOT_FOUND)) return CLI_EXIT_IDENTITY;
    if (KVIsBridgeBoardCode(result)) return CLI_EXIT_BOARD;
    // Tested ahead of the program file codes, whose range also takes in an ID mismatch.
    if (result == KV_PF_ID_MISMATCH || result == KV_MP_DETECT_ID_FAILED || result == KV_MP_ID_MISMATCH)
        return CLI_EXIT_IDENTITY;
    if (KVIsProgramFileCode(result) || result == KV_MP_FILE_FORMAT_NOT_SUPPORT) return CLI_EXIT_FILE;
    return CLI_EXIT_OPERATION;
}

const char* KVExitClassName(int exitClass) {
    switch (exitClass) {
    case CLI_EXIT_SUCCESS: return "success";
    case CLI_EXIT_OPERATION: return "operation";
    case CLI_EXIT_USAGE: return "usage";
    case CLI_EXIT_FILE: return "file";
    case CLI_EXIT_BOARD: return "board";
    case CLI_EXIT_IDENTITY: return "identity";
    case CLI_EXIT_RECORDS: return "records";
    }
    return "unknown";
}
