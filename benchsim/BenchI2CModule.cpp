/*
 * Carries I2C transfers, scans and frequency settings to the bus in the board context. Each entry
 * opens one call and holds it to its end; single and packed transfers then share Transfer, which
 * checks, runs and traces one of them. The frequency is kept in the context, not in this module.
 */
#include "benchsim/BenchI2CModule.h"

namespace benchsim {
namespace {

constexpr unsigned kMaxKHz = 400;

// Exact matches only: 399 is refused, not rounded to 400.
bool Supported(unsigned kHz) { return kHz == 100 || kHz == kMaxKHz; }

}  // namespace

// The order sets which error is seen: a null argument on bus 1 gives KV_BB_BAD_PARAMETER, not
// KV_BB_BUS_NOT_EXIST.
int CBenchI2CModule::Refusal(bool live, int bus, bool argumentsValid) {
    if (!live) return KV_BB_DEVICE_NOT_RUNNING;
    if (!argumentsValid) return KV_BB_BAD_PARAMETER;
    return bus == 0 ? KV_BB_SUCCESS : KV_BB_BUS_NOT_EXIST;
}

int CBenchI2CModule::Transfer(bool live, int bus, __I2CTRANSACTION* t, bool read) {
    // The null test must come first, as it guards the read of slaveAddr. Addresses above 127 do
    // not fit in 7 bits.
    int result = Refusal(live, bus, t && t->slaveAddr <= 127);
    if (result == KV_BB_SUCCESS) {
        // Lengths are checked before the fault hook, so a malformed transfer neither reaches the
        // hook nor the bus. A register address may have 0 to 4 bytes.
        if (t->regAddrLen > 4 || t->dataLen > sizeof t->data)
            result = KV_BB_INVALID_LENGTH;
        else if (const int fault = m_board.Fault(read ? "I2CR" : "I2CW"))
            result = fault;
        else
            result = read ? m_board.Bus().Read(*t) : m_board.Bus().Write(*t);
    }

    CTraceLine line(read ? "I2CR" : "I2CW");
    line.Dec("bus", bus);
    if (t) {
        // A transfer refused for its length is traced as well, so the dump is cut to the array
        // while "len" keeps the claimed value.
        const size_t shown = t->dataLen < sizeof t->data ? t->dataLen : sizeof t->data;
        line.Hex("slave", t->slaveAddr, 2).Dec("alen", t->regAddrLen).Hex("reg", t->regAddr).Dec("len", t->dataLen);
        // Written bytes are known beforehand and come before the result. Read bytes follow it, and
        // only on success, since otherwise the buffer holds nothing from the bus.
        if (!read) line.Bytes("data", t->data, shown);
        line.Result(result);
        if (read && result == KV_BB_SUCCESS) line.Bytes("data", t->data, shown);
    } else {
        line.Result(result);
    }
    m_board.Trace(line);
    return result;
}

int CBenchI2CModule::OnHLWrite(int bus, __I2CTRANSACTION* t) {
    const auto call = m_board.Begin();
    return Transfer(call.Live(), bus, t, false);
}

int CBenchI2CModule::OnHLRead(int bus, __I2CTRANSACTION* t) {
    const auto call = m_board.Begin();
    return Transfer(call.Live(), bus, t, true);
}

int CBenchI2CModule::OnMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) {
    const auto call = m_board.Begin();
    int result = KV_BB_SUCCESS;
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (count < 0 || (!packs && count > 0))
        result = KV_BB_BAD_PARAMETER;
    // Traced before the loop so that the elements' lines follow it.
    m_board.Trace(CTraceLine("I2CMULTI").Dec("bus", bus).Dec("count", count).Result(result));
    if (result != KV_BB_SUCCESS) return result;
    // A failing element does not stop the later ones; each outcome lands in its own `result`. The
    // bus number is checked per element, so two packs on bus 1 both get KV_BB_BUS_NOT_EXIST while
    // the call returns success. Any nonzero direction is a read.
    for (int i = 0; i < count; ++i)
        packs[i].result = Transfer(true, bus, &packs[i].transaction, packs[i].direction != 0);
    return KV_BB_SUCCESS;
}

int CBenchI2CModule::OnGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) {
    const auto call = m_board.Begin();
    const int result = Refusal(call.Live(), bus, kind && kHz);
    CTraceLine line("I2CGETFREQ");
    line.Dec("bus", bus).Result(result);
    if (result == KV_BB_SUCCESS) {
        *kind = KV_I2C_FREQUENCY_KHZ;
        *kHz = m_board.I2CKHz();
        line.Dec("kind", *kind).Dec("khz", *kHz);
    }
    m_board.Trace(line);
    return result;
}

int CBenchI2CModule::OnGetFrequencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) {
    const auto call = m_board.Begin();
    const int result = Refusal(call.Live(), bus, kinds && maxKHz);
    CTraceLine line("I2CCAPS");
    line.Dec("bus", bus).Result(result);
    // A bit mask with the kind's enum value as bit number, so only the kHz kind is announced.
    if (result == KV_BB_SUCCESS) {
        *kinds = 1ul << KV_I2C_FREQUENCY_KHZ;
        *maxKHz = kMaxKHz;
        line.Dec("kinds", static_cast<long long>(*kinds)).Dec("maxkhz", *maxKHz);
    }
    m_board.Trace(line);
    return result;
}

int CBenchI2CModule::OnSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) {
    const auto call = m_board.Begin();
    // A preset is a known kind and passes this check, but is then refused as
    // KV_BB_FREQUENCY_NOT_SUPPORTED. Other kinds are bad parameters.
    int result = Refusal(call.Live(), bus, kind == KV_I2C_FREQUENCY_KHZ || kind == KV_I2C_FREQUENCY_PRESET);
    if (result == KV_BB_SUCCESS) {
        if (kind == KV_I2C_FREQUENCY_KHZ && Supported(kHz))
            m_board.SetI2CKHz(kHz);
        else
            result = KV_BB_FREQUENCY_NOT_SUPPORTED;
    }
    m_board.Trace(CTraceLine("I2CFREQ").Dec("bus", bus).Dec("kind", kind).Dec("khz", kHz).Result(result));
    return result;
}

int CBenchI2CModule::OnScanSlaveDevice(int bus, __I2CSLAVEADDR* map) {
    const auto call = m_board.Begin();
    int result = Refusal(call.Live(), bus, map != nullptr);
    std::vector<uint8_t> present;
    if (result == KV_BB_SUCCESS) {
        if (const int fault = m_board.Fault("I2CSCAN"))
            result = fault;
        else
            present = m_board.Bus().Scan();
    }
    // The map is cleared on refusals and faults too, so a caller's old entries never pass for
    // found devices.
    if (map) {
        *map = {};
        for (uint8_t address : present) KVSetSlavePresent(*map, address);
    }
    CTraceLine line("I2CSCAN");
    line.Dec("bus", bus).Result(result);
    if (result == KV_BB_SUCCESS) line.Addresses("present", present);
    m_board.Trace(line);
    return result;
}

int CBenchI2CModule::OnGetBusCount() {
    const auto call = m_board.Begin();
    // The count must agree with Refusal, which accepts bus 0 only.
    const int result = call.Live() ? 1 : KV_BB_DEVICE_NOT_RUNNING;
    m_board.Trace(CTraceLine("I2CBUSES").Result(result));
    return result;
}

}  // namespace benchsim
