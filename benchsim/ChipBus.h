#pragma once
// The chips on a board, their supply, and the I2C wire between them and the
// board. Each transfer becomes what a real master puts on the wire: start,
// address byte, the register-address bytes (high byte first), the data, a
// repeated start before a read, and the stop. Every powered chip sees each
// start; the addressed ones take part; several answering a read give the
// wired AND of their bytes. An unpowered chip sees nothing.

#include <chrono>
#include <memory>
#include <vector>

#include "benchsim/chips/ChipModel.h"
#include "shared/KVBridgeBoard.h"

namespace benchsim {

class CChipBus {
public:
    // The board's own chip, the one that also takes single-wire patterns
    // and customized commands; a board may have none.
    void SetChip(std::unique_ptr<CBenchChip> chip);
    // A further device on the bus.
    void AddBystander(std::unique_ptr<CBenchChip> device);
    // Takes the supply from the pins and tells each chip when it changes
    // (the first call tells every chip its initial supply).
    void PinsChanged(const CBenchPins& pins);
    // Removes every chip: the bus then answers no address.
    void Clear();

    // The board's chip, or null.
    CBenchChip* Chip() const { return m_hasChip ? m_devices[0].chip.get() : nullptr; }
    // The board's chip while it is powered, else null.
    CBenchChip* PoweredChip() const { return m_hasChip && m_devices[0].powered ? Chip() : nullptr; }

    // KV_BB_SUCCESS, KV_BB_ADDRESS_NACK or KV_BB_DATA_NACK.
    int Write(const __I2CTRANSACTION& t);
    int Read(__I2CTRANSACTION& t);
    // The addresses some powered chip acknowledges, ascending.
    std::vector<uint8_t> Scan();

    // The bits clocked on the wire since the last call: a start or repeated
    // start and a stop one each, an address or data byte with its
    // acknowledge nine.
    uint64_t TakeBits();
    // What the chips took themselves since the last call.
    std::chrono::nanoseconds TakeWorkTime();

private:
    struct SDevice {
        std::unique_ptr<CBenchChip> chip;
        bool powered = false;
        bool known = false;  // the chip has been told its supply
        bool addressed = false;
    };

    bool Start(uint8_t address, bool read);
    bool Send(uint8_t byte);
    void Receive(uint8_t* bytes, size_t count);
    void Stop();
    bool SendRegister(const __I2CTRANSACTION& t);

    std::vector<SDevice> m_devices;
    bool m_hasChip = false;
    bool m_started = false;
    uint64_t m_bits = 0;
};

}  // namespace benchsim
