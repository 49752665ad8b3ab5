#pragma once
// The plug-ins' pin numbers on one board, each on the GPIO line the
// settings give it, with the meaning the plug-ins rely on: a pin is
// released (the line an input) or driven at its latched level; setting the
// level of a released pin changes the latch only, which shows once the pin
// is driven. Every connect starts with all pins released.

#include <map>
#include <memory>
#include <string>

#include "i2cdev/GpioLines.h"
#include "i2cdev/I2cdevSettings.h"

namespace i2cdev {

struct SPin {
    std::unique_ptr<CGpioLine> line;
    bool driven = false;
    int latch = 0;
};

class CBoardPins {
public:
    // Requests every configured line as an input; false with the reason.
    bool Open(const SBoardSettings& settings, const std::string& consumer, std::string& reason);
    // Makes every line an input again; 0 or the first errno. Lines stay requested.
    int ReleaseAll();

    bool Empty() const { return m_pins.empty(); }
    // One more than the highest pin number, 0 without pins.
    int Count() const { return m_pins.empty() ? 0 : m_pins.rbegin()->first + 1; }
    SPin* Find(int pin);

private:
    CGpioChips m_chips;
    std::map<int, SPin> m_pins;
};

}  // namespace i2cdev
