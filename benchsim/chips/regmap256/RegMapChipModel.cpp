// Registers the register-map test chip as Chip=regmap256. Keys of its
// [BoardK] section: Address (7-bit, default 0x50), AddressBytes (1 or 2,
// default 1), PowerPin (a pin that must be driven high, default none).
#include "benchsim/chips/ChipRegistry.h"
#include "benchsim/chips/regmap256/RegMapChip.h"

namespace benchsim {
namespace {

std::unique_ptr<CBenchChip> CreateRegMap(const CChipSettings& settings, std::string& error) {
    const int address = settings.GetInt("Address", 0x50);
    const int addressBytes = settings.GetInt("AddressBytes", 1);
    const int powerPin = settings.GetInt("PowerPin", -1);
    if (address < 0 || address > 127) {
        error = "Address=" + std::to_string(address) + " is not a 7-bit slave address";
        return nullptr;
    }
    if (addressBytes != 1 && addressBytes != 2) {
        error = "AddressBytes=" + std::to_string(addressBytes) + " must be 1 or 2";
        return nullptr;
    }
    if (powerPin >= CBenchPins::PIN_COUNT) {
        error = "PowerPin=" + std::to_string(powerPin) + " is not a pin of the board";
        return nullptr;
    }
    return std::make_unique<CRegMapChip>(static_cast<uint8_t>(address), addressBytes, powerPin);
}

const CChipRegistration registration({"regmap256", "256-byte register map", &CreateRegMap});

}  // namespace
}  // namespace benchsim
