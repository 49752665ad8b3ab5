/*
 * Turns a product's sequence setting into an ordered list of steps, and steps back into display
 * names. Each comma-separated item is folded by Key and looked up in kSteps. A parse gives either
 * steps or a problem text, and the file reader puts the product file's path in front of the
 * problem.
 */
#include "omniburn/core/runner/StationSequence.h"

#include <cwctype>

#include "shared/common/PrivateProfile.h"

namespace {

struct StepName {
    const wchar_t* key;  // as the setting spells it, in lower case without blanks
    SequenceStep step;
};
const StepName kSteps[] = {
    {L"readid", SequenceStep::ReadId},   {L"blankcheck", SequenceStep::BlankCheck}, {L"erase", SequenceStep::Erase},
    {L"program", SequenceStep::Program}, {L"verify", SequenceStep::Verify},
};

std::wstring Key(const std::wstring& text) {
    std::wstring key;
    for (wchar_t c : text)
        if (!std::iswspace(static_cast<wint_t>(c))) key += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

}  // namespace

StationSequence KVParseStationSequence(const std::wstring& value) {
    StationSequence sequence;
    // A value of nothing but blanks also takes the default, since Key drops them.
    if (Key(value).empty()) {
        sequence.steps = {SequenceStep::Program, SequenceStep::Verify};
        return sequence;
    }
    size_t start = 0;
    // The comparison includes the size so that a trailing comma is noticed: for "Erase," start
    // becomes 6, equal to the size, the item is empty and the value is refused.
    while (start <= value.size()) {
        size_t end = value.find(L',', start);
        if (end == std::wstring::npos) end = value.size();
        const std::wstring item = value.substr(start, end - start);
        const std::wstring key = Key(item);
        bool known = false;
        for (const StepName& name : kSteps)
            if (key == name.key) {
                // A step named twice is kept twice, in the order written.
                sequence.steps.push_back(name.step);
                known = true;
            }
        if (!known) {
            // Steps already found are dropped, so "Erase,Foo" yields no steps rather than Erase
            // alone.
            sequence.steps.clear();
            sequence.problem = key.empty() ? L"an empty step"
                                           : L"the unknown step \"" + item + L"\" (steps: ReadID, BlankCheck, Erase, Program, Verify)";
            return sequence;
        }
        start = end + 1;
    }
    return sequence;
}

StationSequence KVReadStationSequence(const std::wstring& productIniPath) {
    CPrivateProfile product;
    product.SetFileName(productIniPath.c_str(), 1);
    StationSequence sequence = KVParseStationSequence(product.GetString(L"Station", L"Sequence", L""));
    if (!sequence.problem.empty())
        sequence.problem = L"[Station] Sequence of " + productIniPath + L" names " + sequence.problem;
    return sequence;
}

const wchar_t* KVSequenceStepName(SequenceStep step) {
    switch (step) {
    case SequenceStep::ReadId: return L"Read ID";
    case SequenceStep::BlankCheck: return L"Blank Check";
    case SequenceStep::Erase: return L"Erase";
    case SequenceStep::Program: return L"Program";
    case SequenceStep::Verify: return L"Verify";
    }
    // Reached only by a value that is none of the enumerators.
    return L"";
}

std::wstring KVSequenceText(const std::vector<SequenceStep>& steps) {
    std::wstring text;
    for (SequenceStep step : steps) text += (text.empty() ? L"" : L", ") + std::wstring(KVSequenceStepName(step));
    return text;
}
