/*
 * Reads and changes the board's pins, which all live in the shared context. Each entry opens a
 * call, checks it, acts only on success and traces the outcome either way. A change first updates
 * the pins, then tells the context, then accounts for the time of an edge.
 */
#include "benchsim/BenchGPIOModule.h"

namespace benchsim {

// The first failure wins: a dead board hides a bad pin, and a bad pin hides a bad value.
int CBenchGPIOModule::Check(bool live, int pin, bool valueValid) const {
    if (!live) return KV_BB_DEVICE_NOT_RUNNING;
    if (!m_board.Pins().Valid(pin)) return KV_BB_PIN_NOT_AVAILABLE;
    return valueValid ? KV_BB_SUCCESS : KV_BB_BAD_PARAMETER;
}

int CBenchGPIOModule::OnGetPinCount() {
    const auto call = m_board.Begin();
    const int result = call.Live() ? static_cast<int>(CBenchPins::PIN_COUNT) : KV_BB_DEVICE_NOT_RUNNING;
    m_board.Trace(CTraceLine("GPIOCOUNT").Result(result));
    return result;
}

// `value` runs only after Check has passed, so the callers' lambdas can use the pin unchecked. On
// a refusal `out` stays untouched.
template <typename Value>
int CBenchGPIOModule::Query(const char* op, const char* key, int pin, int* out, Value value) {
    const auto call = m_board.Begin();
    const int result = Check(call.Live(), pin, out != nullptr);
    CTraceLine line(op);
    line.Dec("pin", pin).Result(result);
    if (result == KV_BB_SUCCESS) {
        *out = value();
        line.Dec(key, *out);
    }
    m_board.Trace(line);
    return result;
}

int CBenchGPIOModule::OnGetDirection(int pin, int* direction) {
    // Uses the same coding as OnSetDirection: 1 is driven, 0 released.
    return Query("GPIOGETDIR", "dir", pin, direction, [&] { return m_board.Pins().Driven(pin) ? 1 : 0; });
}

int CBenchGPIOModule::OnGetLevel(int pin, int* level) {
    return Query("GPIOGET", "level", pin, level, [&] { return m_board.Pins().Level(pin); });
}

int CBenchGPIOModule::OnReleaseAll() {
    const auto call = m_board.Begin();
    const int result = call.Live() ? KV_BB_SUCCESS : KV_BB_DEVICE_NOT_RUNNING;
    if (result == KV_BB_SUCCESS) {
        // All pins let go before the chips hear of it, so they see one change, and it costs one
        // edge however many pins were driven.
        m_board.Pins().ReleaseAll();
        m_board.PinsChanged();
        m_board.AddPinEdge();
    }
    m_board.Trace(CTraceLine("GPIORELEASE").Result(result));
    return result;
}

int CBenchGPIOModule::OnSetDirection(int pin, int direction) {
    const auto call = m_board.Begin();
    const int result = Check(call.Live(), pin, direction == 0 || direction == 1);
    if (result == KV_BB_SUCCESS) {
        m_board.Pins().SetDriven(pin, direction == 1);
        // Must follow the update, or the chips would be told while the pins still hold the old
        // state.
        m_board.PinsChanged();
        m_board.AddPinEdge();
    }
    m_board.Trace(CTraceLine("GPIODIR").Dec("pin", pin).Dec("dir", direction).Result(result));
    return result;
}

int CBenchGPIOModule::OnSetLevel(int pin, int level) {
    const auto call = m_board.Begin();
    const int result = Check(call.Live(), pin, level == 0 || level == 1);
    if (result == KV_BB_SUCCESS) {
        // Sets the latch without touching the direction. A released pin still reads low, and the
        // level shows once the pin is driven.
        m_board.Pins().SetLatch(pin, level);
        m_board.PinsChanged();
        m_board.AddPinEdge();
    }
    m_board.Trace(CTraceLine("GPIOSET").Dec("pin", pin).Dec("level", level).Result(result));
    return result;
}

}  // namespace benchsim
