#pragma once
// The chip models the bench knows, each found by its Chip= name. A model
// registers itself from its own folder benchsim/chips/<chip>/ with one
// static CChipRegistration; the build compiles every file there into the
// bench, so adding a chip touches no board code.

#include <memory>
#include <string>
#include <vector>

#include "benchsim/chips/ChipModel.h"
#include "benchsim/chips/ChipSettings.h"

namespace benchsim {

struct SChipModelInfo {
    const char* name;     // the Chip= value; also the kind tag of its state files
    const char* summary;  // one line for `benchsim list` and the board description
    // A chip for the board's settings; null with `error` set when they do not fit.
    std::unique_ptr<CBenchChip> (*create)(const CChipSettings& settings, std::string& error);
};

class CChipRegistration {
public:
    explicit CChipRegistration(const SChipModelInfo& info);
};

// The model of that name (exact, case-sensitive), or null.
const SChipModelInfo* FindChipModel(const std::string& name);
// Every registered model, sorted by name.
std::vector<SChipModelInfo> ChipModels();

}  // namespace benchsim
