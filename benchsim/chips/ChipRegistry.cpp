#include "benchsim/chips/ChipRegistry.h"

#include <algorithm>
#include <cstring>

namespace benchsim {
namespace {

// Built on first use, so registrations from any file's static
// initialisation find it ready.
std::vector<SChipModelInfo>& Registry() {
    static std::vector<SChipModelInfo> models;
    return models;
}

}  // namespace

CChipRegistration::CChipRegistration(const SChipModelInfo& info) { Registry().push_back(info); }

const SChipModelInfo* FindChipModel(const std::string& name) {
    for (const SChipModelInfo& model : Registry())
        if (name == model.name) return &model;
    return nullptr;
}

std::vector<SChipModelInfo> ChipModels() {
    std::vector<SChipModelInfo> models = Registry();
    std::stable_sort(models.begin(), models.end(),
                     [](const SChipModelInfo& a, const SChipModelInfo& b) { return std::strcmp(a.name, b.name) < 0; });
    return models;
}

}  // namespace benchsim
