#pragma once
// The chip-model interface of the simulated bench. A model sees what the
// real chip would see of its board and answers as the chip would: its
// supply and the board's pins, single-wire patterns, customized commands,
// and I2C traffic as bytes on the wire (a register write is the address
// byte, the register-address bytes high byte first, then the data). It
// keeps its memory and mode in a CChipState, which outlives the process.
// Every operation has a default, so a model fills in only what its chip does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/KVResult.h"

namespace benchsim {

class CChipState;

// The board's general-purpose pins as the chip sees them. A pin the board
// does not drive reads low.
class CBenchPins {
public:
    enum : int { PIN_COUNT = 64 };

    bool Valid(int pin) const { return pin >= 0 && pin < PIN_COUNT; }
    bool Driven(int pin) const { return Valid(pin) && m_driven[pin]; }
    // The level on the line: the driven level, or 0 on a released pin.
    int Level(int pin) const { return Driven(pin) ? m_latch[pin] : 0; }
    bool High(int pin) const { return Level(pin) == 1; }

    void SetDriven(int pin, bool driven) { if (Valid(pin)) m_driven[pin] = driven; }
    void SetLatch(int pin, int level) { if (Valid(pin)) m_latch[pin] = level ? 1 : 0; }
    void ReleaseAll() { *this = CBenchPins(); }

private:
    bool m_driven[PIN_COUNT] = {};
    int m_latch[PIN_COUNT] = {};
};

// One pattern sent by the single-wire module.
struct SSingleWireFrame {
    int value;             // bit timing of the last GSOWConfigure (16000, 4411, ...)
    int mode;              // mode of the last GSOWConfigure
    const uint8_t* bytes;  // the pattern bytes that follow the count in the buffer
    size_t count;
};

class CBenchChip {
public:
    virtual ~CBenchChip() = default;

    // -- Memory and mode --------------------------------------------------
    // Bytes of persistent state; 0 for a chip that keeps nothing.
    virtual size_t StateSize() const { return 0; }
    // Layout version of that state: raise it when the layout changes, so
    // that a file of the old layout is refused instead of misread.
    virtual uint32_t StateVersion() const { return 1; }
    // Fills the state of a chip fresh from the factory (it starts zeroed).
    virtual void Factory(CChipState& /*state*/) {}
    // The state the chip works on from now on: fresh or loaded. It stays
    // valid until the chip is destroyed; every change goes through it.
    virtual void Attach(CChipState& /*state*/) {}

    // -- Supply and pins --------------------------------------------------
    // Whether the chip has supply with the pins as they are. An unpowered
    // chip sees no bus traffic, no pattern and no command.
    virtual bool Powered(const CBenchPins& /*pins*/) const { return true; }
    // Called once at connect with the initial supply, then at every change.
    virtual void PowerChanged(bool /*on*/) {}
    // Called after every change the board makes to its pins.
    virtual void PinsChanged(const CBenchPins& /*pins*/) {}

    // -- I2C, byte by byte as on the wire ---------------------------------
    // A start or repeated start with this address; true to acknowledge.
    virtual bool I2CStart(uint8_t /*address*/, bool /*read*/) { return false; }
    // A byte written after an acknowledged address; true to acknowledge.
    virtual bool I2CWrite(uint8_t /*byte*/) { return false; }
    // The chip sends `count` bytes after an acknowledged read address.
    virtual void I2CRead(uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) bytes[i] = 0xFF;
    }
    // The stop that ends a transfer (also after a refused byte).
    virtual void I2CStop() {}

    // -- Single wire -------------------------------------------------------
    // A pattern sent while the chip is powered; `answer` receives what the
    // chip sends back for GSOWReceive.
    virtual void SingleWire(const SSingleWireFrame& /*frame*/, const CBenchPins& /*pins*/,
                            std::vector<uint8_t>& /*answer*/) {}

    // -- Customized commands -------------------------------------------------
    // The command codes the chip understands, in the order the module lists them.
    virtual std::vector<uint32_t> Commands() const { return {}; }
    // One command with its data; a read command puts its bytes in `reply`
    // (room for 258) and their number in `replyLength`. A KV_BB_* result.
    virtual int Command(uint32_t /*code*/, const uint8_t* /*data*/, size_t /*length*/, uint8_t* /*reply*/,
                        size_t& /*replyLength*/) {
        return KV_BB_COMMAND_FAILED;
    }

    // -- Time ----------------------------------------------------------------
    // How long the chip itself took over what it was given since the last
    // call, while the board waited (a command it executes before the board
    // may answer, a programming step it holds the bus for). The board adds
    // it to the call's wire time; a chip that is busy in the background
    // notes a deadline instead and answers busy until then.
    virtual std::chrono::nanoseconds TakeWorkTime() { return {}; }
    // The time on the board's wire: when the call under way began there
    // (under Timing=wire the wire may run a few milliseconds ahead of the
    // clock, benchsim/WireClock.h); the clock itself before the board is
    // up. Deadlines of background work are in this time.
    std::chrono::steady_clock::time_point WireNow() const {
        return m_wireNow ? *m_wireNow : std::chrono::steady_clock::now();
    }
    // For the board: where it keeps the time of the call under way.
    void UseWireTime(const std::chrono::steady_clock::time_point* now) { m_wireNow = now; }

private:
    const std::chrono::steady_clock::time_point* m_wireNow = nullptr;
};

}  // namespace benchsim
