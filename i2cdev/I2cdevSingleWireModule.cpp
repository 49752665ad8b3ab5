#include "i2cdev/I2cdevSingleWireModule.h"

#include <algorithm>
#include <cstdio>

#include "i2cdev/EdgeTiming.h"
#include "i2cdev/ErrnoResult.h"
#include "i2cdev/WirePattern.h"

namespace i2cdev {

int CI2cdevSingleWireModule::GSOWConfigure(int value, int mode) {
    const auto lock = m_board.Lock();
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    if (value <= 0 || mode != MODE) return KV_BB_BAD_PARAMETER;
    if (value < MIN_RATE || value > MAX_RATE) return KV_BB_FREQUENCY_NOT_SUPPORTED;
    m_rate = value;
    m_mode = mode;
    return KV_BB_SUCCESS;
}

int CI2cdevSingleWireModule::GSOWGetConfiguration(int* value, int* mode) {
    const auto lock = m_board.Lock();
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    if (!value || !mode) return KV_BB_BAD_PARAMETER;
    *value = m_rate;
    *mode = m_mode;
    return KV_BB_SUCCESS;
}

int CI2cdevSingleWireModule::GSOWReceive(void* /*buffer*/, int /*size*/) {
    const auto lock = m_board.Lock();
    return m_board.Gone() ? KV_BB_DEVICE_NOT_RUNNING : KV_BB_NOT_IMPLEMENTED;
}

int CI2cdevSingleWireModule::GSOWSend(void* pattern, int flags) {
    const auto lock = m_board.Lock();
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    const auto* buffer = static_cast<const uint8_t*>(pattern);
    if (!buffer || flags != 0) return KV_BB_BAD_PARAMETER;
    // The buffer's count is in 32-bit words: "01 00" sends 4 bytes, "04 00" 16.
    const size_t count = static_cast<size_t>(buffer[0] | buffer[1] << 8) * 4;
    if (count > KV_GSOW_PATTERN_BUFFER_SIZE - 2) return KV_BB_INVALID_LENGTH;
    if (m_rate == 0) return KV_BB_MODULE_NOT_AVAILABLE;
    SPin* wire = m_pins.Find(m_wirePin);
    if (!wire) return KV_BB_PIN_NOT_AVAILABLE;
    if (!wire->driven) return KV_BB_SUCCESS;
    return Send(*wire->line, buffer + 2, count, wire->latch);
}

// Each edge must come within a fifth of a bit of its time: a receiver takes
// a quarter, so a pattern that holds the budget is read as sent. A pattern
// that cannot be held is cut (the line goes low and rests there, which ends
// a pattern for the receiver) and sent again.
int CI2cdevSingleWireModule::Send(CGpioLine& line, const uint8_t* bytes, size_t count, int latch) {
    const std::vector<SWireEdge> edges = WireEdges(bytes, count, m_rate);
    const int64_t bitNs = 1000000000LL / m_rate;
    const int64_t budget = bitNs / 5;
    const int64_t rest = std::max<int64_t>(REST_BITS * bitNs, REST_MIN_NS);
    const auto fail = [&](int error) {
        const int result = m_board.Failed(error, "GPIO_V2_LINE_SET_VALUES") ? KV_BB_DEVICE_NOT_RUNNING : CallResult(error);
        line.Set(latch);
        return result;
    };

    CEdgeTiming timing;
    if (latch)
        if (const int error = line.Set(0)) return fail(error);
    for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
        const int64_t start = MonotonicNs();
        size_t cut = edges.size();
        int64_t late = 0;
        for (size_t i = 0; i < edges.size() && cut == edges.size(); ++i) {
            const int64_t deadline = start + edges[i].atNs;
            WaitUntil(deadline);
            if (const int error = line.Set(edges[i].level)) return fail(error);
            // The edge happened while the call ran: its end bounds how late it was.
            late = MonotonicNs() - deadline;
            if (late > budget) cut = i;
        }
        if (cut == edges.size()) {
            WaitUntil(start + WireDurationNs(count, m_rate));
            if (latch)
                if (const int error = line.Set(latch)) return fail(error);
            return KV_BB_SUCCESS;
        }
        if (edges[cut].level)
            if (const int error = line.Set(0)) return fail(error);
        char text[240];
        std::snprintf(text, sizeof text,
                      "%s: single-wire pattern cut at edge %zu of %zu, %.1f us late at %d bit/s (it may be %.1f us)%s%s",
                      m_board.Node().c_str(), cut + 1, edges.size(), late / 1000.0, m_rate, budget / 1000.0,
                      attempt < ATTEMPTS ? "; sent again" : "; given up",
                      timing.Realtime() ? "" : "; the thread has no real-time priority (see the README)");
        m_board.Log(text);
        WaitUntil(MonotonicNs() + rest);
    }
    if (latch) line.Set(latch);
    return KV_BB_TIMEOUT;
}

}  // namespace i2cdev
