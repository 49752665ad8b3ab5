/*
 * Gives a code's name by passing it on to KVProgramFileResultName.
 */
#include "omniburn/core/image/ProgramFile.h"
#include "shared/KVResultNames.h"

const char* PF_ResultName(int code) { return KVProgramFileResultName(code); }
