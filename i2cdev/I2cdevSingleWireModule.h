#pragma once
// "KVExtGSOWModule" of an i2c-dev board: sends single-wire patterns by
// toggling the GPIO line of the board's single-wire pin (SingleWire=, pin
// 32 by default) with the bench's waveform. The pin's direction is the
// wire's output enable: a pattern sent while the pin is released reaches
// no line (as on the bench, where the chip ignores it). A pattern whose
// edges cannot be held within a fifth of a bit is cut with a break, the
// line rests low and the pattern goes again, for up to RETRY_WINDOW_NS; then
// the send answers KV_BB_TIMEOUT. The wire is output only: GSOWReceive is not offered.

#include <cstdint>

#include "i2cdev/BoardPins.h"
#include "i2cdev/BoardState.h"
#include "boardframe/GSOWModuleFrame.h"

namespace i2cdev {

class CI2cdevSingleWireModule : public CKVGSOWModuleFrame {
public:
    CI2cdevSingleWireModule(CBoardState& board, CBoardPins& pins, int wirePin)
        : m_board(board), m_pins(pins), m_wirePin(wirePin) {}

    // The bit rates (bits per second) the board times; the only waveform mode.
    static constexpr int MIN_RATE = 100;
    static constexpr int MAX_RATE = 50000;
    static constexpr int MODE = 2;
    // How long a pattern that cannot be held is sent again (at least twice).
    static constexpr int64_t RETRY_WINDOW_NS = 250000000;
    // The break that cuts a pattern, in bits; after it the line rests at
    // least REST_BITS bits and REST_MIN_NS.
    static constexpr int BREAK_BITS = 3;
    static constexpr int REST_BITS = 4;
    static constexpr int64_t REST_MIN_NS = 100000;

protected:
    int OnSend(void* pattern, int flags) override;
    int OnReceive(void* buffer, int size) override;
    int OnConfigure(int value, int mode) override;
    int OnGetConfiguration(int* value, int* mode) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    int Send(CGpioLine& line, const uint8_t* bytes, size_t count, int latch);

    CBoardState& m_board;
    CBoardPins& m_pins;
    int m_wirePin;
    int m_rate = 0;  // 0: not configured
    int m_mode = 0;
};

}  // namespace i2cdev
