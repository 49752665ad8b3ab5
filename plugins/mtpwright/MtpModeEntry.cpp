// MTP mode entry: a chip that does not answer at its address gets a reset
// pulse on pin 34 and the entry pattern on the single-wire line; every
// entry ends with pin 34 held low.
#include "plugins/frame/MillisecondWait.h"
#include "plugins/frame/I2CTransfer.h"
#include "plugins/mtpwright/MtpProgram.h"
#include "plugins/mtpwright/SingleWirePattern.h"

using namespace mtp4631;

int CKV4631MtpProgram::EnterMtpMode() {
    // An address-only write is the probe; boards report a present chip with
    // 0 or with KV_BB_MODULE_NOT_AVAILABLE.
    const int probe = KVI2CWrite(m_i2c, BUS, SLAVE, 0, 0, nullptr, 0);
    if (probe != 0 && probe != KV_BB_MODULE_NOT_AVAILABLE) PulseIntoMtpMode();
    return HoldResetLow();
}

// The first failing call ends the sequence; whether the chip took the
// pattern shows at the next access.
void CKV4631MtpProgram::PulseIntoMtpMode() {
    if (m_gpio->GPIOSetDirection(PIN_RESET, 1) < 0 || m_gpio->GPIOSetLevel(PIN_RESET, 0) < 0) return;
    KVWaitMilliseconds(RESET_LOW_MS);
    if (m_gpio->GPIOSetLevel(PIN_RESET, 1) < 0) return;
    KVWaitMilliseconds(RESET_HIGH_MS);
    KVSingleWirePattern entry(ENTRY_PATTERN_COUNT, ENTRY_PATTERN, sizeof ENTRY_PATTERN);
    if (m_gpio->GPIOSetDirection(PIN_WIRE, 1) < 0 || m_wire->GSOWConfigure(WIRE_ENTRY_TIMING, WIRE_MODE) < 0 ||
        m_wire->GSOWSend(entry.Buffer(), 0) < 0)
        return;
    m_gpio->GPIOSetDirection(PIN_WIRE, 0);
}

// A board that keeps refusing the pin is given up on after a bounded number
// of attempts, with its last answer.
int CKV4631MtpProgram::HoldResetLow() {
    int result = m_gpio->GPIOSetLevel(PIN_RESET, 0);
    for (int attempt = 1; result < 0 && attempt < RESET_LOW_ATTEMPTS; ++attempt)
        result = m_gpio->GPIOSetLevel(PIN_RESET, 0);
    KVWaitMilliseconds(SETTLE_MS);
    return BusFailure().Note(result, "Setting GPIO 34 low");
}
