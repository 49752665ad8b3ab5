#pragma once
// The one function that names any result code for the operator: 0, the
// bridge-board range through Hublane's Result2String, the program-file
// range through PF_ResultName, then the plug-in codes.

// The text lives as long as the program (or the Hublane library).
const char* KVResultName(int code);
