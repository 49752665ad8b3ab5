// Registers the 4631's MTP side as Chip=4631-mtp. Keys of its [BoardK]
// section, as for the 4631's other models: ID (bytes 0-3 of the ID answer
// as 8 hexadecimal digits, default 46310A01), Name (bytes 4-19, at most 16
// characters, default MTP4631).
#include <cstring>

#include "benchsim/chips/4631-mtp/MtpChip.h"
#include "benchsim/chips/ChipRegistry.h"

namespace benchsim {
namespace {

using mtp4631chip::ID_BYTES;
constexpr size_t NUMBER_BYTES = 4;

bool ReadNumber(const std::string& text, CMtp4631Chip::Id& id, std::string& error) {
    if (text.size() != 2 * NUMBER_BYTES || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        error = "ID=" + text + " must be 8 hexadecimal digits (bytes 0 to 3 of the ID answer)";
        return false;
    }
    for (size_t i = 0; i < NUMBER_BYTES; ++i) id[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    return true;
}

std::unique_ptr<CBenchChip> CreateMtp4631(const CChipSettings& settings, std::string& error) {
    CMtp4631Chip::Id id{};
    if (!ReadNumber(settings.GetString("ID", "46310A01"), id, error)) return nullptr;
    const std::string name = settings.GetString("Name", "MTP4631");
    if (name.size() > ID_BYTES - NUMBER_BYTES) {
        error = "Name=" + name + " is longer than 16 characters";
        return nullptr;
    }
    std::memcpy(id.data() + NUMBER_BYTES, name.data(), name.size());
    return std::make_unique<CMtp4631Chip>(id);
}

const CChipRegistration registration({"4631-mtp", "4631 MTP, Main 16 KiB and Info 1,920 bytes", &CreateMtp4631});

}  // namespace
}  // namespace benchsim
