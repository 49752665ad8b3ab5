#pragma once
// The GPIO module of an i2c-dev board: the pins the settings map to GPIO
// lines (Pin33=gpiochip0:17); any other pin answers KV_BB_PIN_NOT_AVAILABLE.

#include "i2cdev/BoardPins.h"
#include "i2cdev/BoardState.h"
#include "boardframe/GPIOModuleFrame.h"

namespace i2cdev {

class CI2cdevGPIOModule : public CKVGPIOModuleFrame {
public:
    CI2cdevGPIOModule(CBoardState& board, CBoardPins& pins) : m_board(board), m_pins(pins) {}

protected:
    int OnGetPinCount() override;
    int OnGetDirection(int pin, int* direction) override;
    int OnGetLevel(int pin, int* level) override;
    int OnReleaseAll() override;
    int OnSetDirection(int pin, int direction) override;
    int OnSetLevel(int pin, int level) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    // Under the lock: the pin, or null with the refusal in `result`.
    SPin* Pin(int pin, bool valueValid, int& result);
    int Result(int error, const char* call);

    CBoardState& m_board;
    CBoardPins& m_pins;
};

}  // namespace i2cdev
