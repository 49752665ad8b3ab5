#pragma once
// A product's production sequence: the chip operations that one key runs
// in order, stopping at the first failure. The product's file names them,
// `[Station] Sequence=BlankCheck,Program,Verify` (steps ReadID, BlankCheck,
// Erase, Program, Verify; letter case and blanks do not matter); without
// the key the sequence is Program, then Verify.

#include <string>
#include <vector>

enum class SequenceStep { ReadId, BlankCheck, Erase, Program, Verify };

struct StationSequence {
    std::vector<SequenceStep> steps;
    std::wstring problem;  // why the setting cannot be used; no steps then
};

// The sequence `value` names; an empty value is the default.
StationSequence KVParseStationSequence(const std::wstring& value);
// The sequence of the product file at `productIniPath`; a problem names the file.
StationSequence KVReadStationSequence(const std::wstring& productIniPath);

// "Blank Check": the step's operation as its button and the records name it.
const wchar_t* KVSequenceStepName(SequenceStep step);
// "Blank Check, Program, Verify".
std::wstring KVSequenceText(const std::vector<SequenceStep>& steps);
