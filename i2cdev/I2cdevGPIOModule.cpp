/*
 * Answers the pin calls by checking the request, passing it to the pin's line and turning the
 * errno into a board result. Each entry holds the board's lock throughout, as it reads or changes
 * the pins' driven and latch, which must agree with what the line was last told.
 */
#include "i2cdev/I2cdevGPIOModule.h"

#include "i2cdev/ErrnoResult.h"

namespace i2cdev {

// Checks in a fixed order: adapter gone, pin not mapped, bad argument. The pointer is non-null
// exactly when result is success, so callers need to test only one of them.
SPin* CI2cdevGPIOModule::Pin(int pin, bool valueValid, int& result) {
    SPin* found = nullptr;
    if (m_board.Gone())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (!(found = m_pins.Find(pin)))
        result = KV_BB_PIN_NOT_AVAILABLE;
    else
        result = valueValid ? KV_BB_SUCCESS : KV_BB_BAD_PARAMETER;
    return result == KV_BB_SUCCESS ? found : nullptr;
}

// Failed is asked first, so an error that means the adapter has gone is not reported as an
// ordinary call error.
int CI2cdevGPIOModule::Result(int error, const char* call) {
    if (error == 0) return KV_BB_SUCCESS;
    if (m_board.Failed(error, call)) return KV_BB_DEVICE_NOT_RUNNING;
    return CallResult(error);
}

int CI2cdevGPIOModule::OnGetPinCount() {
    const auto lock = m_board.Lock();
    return m_board.Gone() ? KV_BB_DEVICE_NOT_RUNNING : m_pins.Count();
}

int CI2cdevGPIOModule::OnGetDirection(int pin, int* direction) {
    const auto lock = m_board.Lock();
    int result;
    SPin* p = Pin(pin, direction != nullptr, result);
    if (p) *direction = p->driven ? 1 : 0;
    return result;
}

int CI2cdevGPIOModule::OnGetLevel(int pin, int* level) {
    const auto lock = m_board.Lock();
    int result;
    SPin* p = Pin(pin, level != nullptr, result);
    if (!p) return result;
    // A driven pin answers the level it was last given, without asking the kernel.
    if (p->driven) {
        *level = p->latch;
        return KV_BB_SUCCESS;
    }
    return Result(p->line->Get(*level), "GPIO_V2_LINE_GET_VALUES");
}

int CI2cdevGPIOModule::OnReleaseAll() {
    const auto lock = m_board.Lock();
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    return Result(m_pins.ReleaseAll(), "GPIO_V2_LINE_SET_CONFIG");
}

int CI2cdevGPIOModule::OnSetDirection(int pin, int direction) {
    const auto lock = m_board.Lock();
    int result;
    SPin* p = Pin(pin, direction == 0 || direction == 1, result);
    if (!p) return result;
    // Becoming an output applies the latch in the same request: level 1 set while the pin was an
    // input drives it high from the start.
    result = Result(direction ? p->line->Drive(p->latch) : p->line->Release(), "GPIO_V2_LINE_SET_CONFIG");
    // Changed only after the kernel agreed, so a failed call leaves the old direction on record.
    if (result == KV_BB_SUCCESS) p->driven = direction == 1;
    return result;
}

int CI2cdevGPIOModule::OnSetLevel(int pin, int level) {
    const auto lock = m_board.Lock();
    int result;
    SPin* p = Pin(pin, level == 0 || level == 1, result);
    if (!p) return result;
    // For an input, result is still the success from Pin, so the level is only remembered until
    // the pin is driven. A failed Set keeps the old latch.
    if (p->driven) result = Result(p->line->Set(level), "GPIO_V2_LINE_SET_VALUES");
    if (result == KV_BB_SUCCESS) p->latch = level;
    return result;
}

}  // namespace i2cdev
