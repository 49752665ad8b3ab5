// Registers the 4631 in online-update mode as Chip=4631-online. Keys of its
// [BoardK] section: Address (ordinary 7-bit address, default 0x11),
// OnlineAddress (update address, default 0x22), StartupMs (time from
// power-up to the first acknowledge, default 20), ID (bytes 0-3 of the ID
// answer as 8 hexadecimal digits, default 46310A01), Name (bytes 4-19, at
// most 16 characters, default PM4631).
#include <cstring>

#include "benchsim/chips/4631-online/OnlineUpdateChip.h"
#include "benchsim/chips/ChipRegistry.h"

namespace benchsim {
namespace {

bool ReadAddress(const CChipSettings& settings, const char* key, int def, uint8_t& address, std::string& error) {
    const int value = settings.GetInt(key, def);
    if (value < 1 || value > 127) {
        error = std::string(key) + "=" + std::to_string(value) + " is not a 7-bit slave address (1 to 127)";
        return false;
    }
    address = static_cast<uint8_t>(value);
    return true;
}

bool ReadId(const std::string& text, uint8_t id[4], std::string& error) {
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        error = "ID=" + text + " must be 8 hexadecimal digits (bytes 0 to 3 of the ID answer)";
        return false;
    }
    for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    return true;
}

std::unique_ptr<CBenchChip> CreateOnlineUpdateChip(const CChipSettings& settings, std::string& error) {
    COnlineUpdateChip::SConfig config;
    if (!ReadAddress(settings, "Address", config.ordinaryAddress, config.ordinaryAddress, error)) return nullptr;
    if (!ReadAddress(settings, "OnlineAddress", config.updateAddress, config.updateAddress, error)) return nullptr;
    if (config.ordinaryAddress == config.updateAddress) {
        error = "Address and OnlineAddress must differ";
        return nullptr;
    }
    const int startup = settings.GetInt("StartupMs", static_cast<int>(config.startupMs));
    if (startup < 0 || startup > 60000) {
        error = "StartupMs=" + std::to_string(startup) + " must lie between 0 and 60000";
        return nullptr;
    }
    config.startupMs = static_cast<unsigned>(startup);
    if (!ReadId(settings.GetString("ID", "46310A01"), config.id, error)) return nullptr;
    const std::string name = settings.GetString("Name", "PM4631");
    if (name.size() > COnlineUpdateChip::ID_BYTES - 4) {
        error = "Name=" + name + " is longer than 16 characters";
        return nullptr;
    }
    std::memset(config.id + 4, 0, COnlineUpdateChip::ID_BYTES - 4);
    std::memcpy(config.id + 4, name.data(), name.size());
    return std::make_unique<COnlineUpdateChip>(config);
}

const CChipRegistration registration({"4631-online", "4631 firmware by online update, 16 KiB", &CreateOnlineUpdateChip});

}  // namespace
}  // namespace benchsim
