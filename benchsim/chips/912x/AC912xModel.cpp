// Registers the 912x OTP chip as Chip=912x. Keys of its [BoardK] section:
// ID (the 20-byte ID's text, default AC9121), and the faults WeakBit (byte
// address of a weak cell), WeakBitMask (its weak bits, default 0x01),
// WeakBitMargin (the margin condition 1..3 under which they read blank,
// default 3), StuckBusy=1, Vrr0Error=1, TrimReadback (a trim register 0..7
// that reads back with bit 0 flipped) and PageCrc8Error (a byte address
// whose page reads back with a wrong CRC-8).
#include "benchsim/chips/912x/AC912xChip.h"
#include "benchsim/chips/ChipRegistry.h"

namespace benchsim {
namespace {

std::unique_ptr<CBenchChip> Create912x(const CChipSettings& settings, std::string& error) {
    const std::string id = settings.GetString("ID", "AC9121");
    if (id.size() > ac912x::ID_BYTES) {
        error = "ID=" + id + " is longer than the chip's " + std::to_string(ac912x::ID_BYTES) + " ID bytes";
        return nullptr;
    }
    SAC912xFaults faults;
    faults.weakByte = settings.GetInt("WeakBit", -1);
    faults.weakMask = static_cast<uint8_t>(settings.GetInt("WeakBitMask", 0x01));
    faults.weakCondition = settings.GetInt("WeakBitMargin", CAC912xChip::MARGIN_B_HIGH);
    faults.stuckBusy = settings.GetInt("StuckBusy", 0) != 0;
    faults.vrr0Error = settings.GetInt("Vrr0Error", 0) != 0;
    faults.trimReadback = settings.GetInt("TrimReadback", -1);
    faults.pageCrc8Error = settings.GetInt("PageCrc8Error", -1);
    if (faults.trimReadback < -1 || faults.trimReadback >= ac912x::TRIM_COUNT) {
        error = "TrimReadback=" + std::to_string(faults.trimReadback) + " is not a trim register (0 to 7)";
        return nullptr;
    }
    if (faults.pageCrc8Error < -1 || faults.pageCrc8Error >= static_cast<long>(ac912x::MEMORY_BYTES)) {
        error = "PageCrc8Error=" + std::to_string(faults.pageCrc8Error) + " lies beyond the chip's 16384 bytes";
        return nullptr;
    }
    if (faults.weakByte >= static_cast<long>(ac912x::MEMORY_BYTES)) {
        error = "WeakBit=" + std::to_string(faults.weakByte) + " lies beyond the chip's 16384 bytes";
        return nullptr;
    }
    if (faults.weakCondition < CAC912xChip::MARGIN_A_HIGH || faults.weakCondition > CAC912xChip::MARGIN_B_HIGH) {
        error = "WeakBitMargin=" + std::to_string(faults.weakCondition) + " must be 1, 2 or 3";
        return nullptr;
    }
    return std::make_unique<CAC912xChip>(id, faults, settings.WireTiming());
}

const CChipRegistration registration({"912x", "912x AC/DC controller, 16 KiB OTP in two blocks", &Create912x});

}  // namespace
}  // namespace benchsim
