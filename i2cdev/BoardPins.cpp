/*
 * Ties pin numbers to requested GPIO lines and keeps each pin's driven flag and latch. Open fills
 * the map, and Find then hands out pointers into it.
 */
#include "i2cdev/BoardPins.h"

namespace i2cdev {

bool CBoardPins::Open(const SBoardSettings& settings, const std::string& consumer, std::string& reason) {
    for (const auto& [pin, ref] : settings.pins) {
        std::string problem;
        std::unique_ptr<CGpioLine> line = m_chips.Request(ref.chip, ref.offset, consumer, problem);
        if (!line) {
            // Lines obtained before the failing one stay held until this object goes.
            reason = "Pin" + std::to_string(pin) + "=" + ref.text + ": " + problem;
            return false;
        }
        m_pins[pin].line = std::move(line);
    }
    return true;
}

int CBoardPins::ReleaseAll() {
    int first = 0;
    for (auto& [pin, state] : m_pins) {
        const int error = state.line->Release();
        // An error does not end the loop, so one failing line does not keep the others driven.
        if (error && !first) first = error;
        state.driven = false;
        state.latch = 0;
    }
    return first;
}

SPin* CBoardPins::Find(int pin) {
    const auto it = m_pins.find(pin);
    return it == m_pins.end() ? nullptr : &it->second;
}

}  // namespace i2cdev
