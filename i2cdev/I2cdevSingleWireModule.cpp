#include "i2cdev/I2cdevSingleWireModule.h"

#include <algorithm>
#include <cstdio>

#include "i2cdev/EdgeTiming.h"
#include "i2cdev/ErrnoResult.h"
#include "i2cdev/WirePattern.h"

namespace i2cdev {

int CI2cdevSingleWireModule::OnConfigure(int value, int mode) {
    const auto lock = m_board.Lock();
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    if (value <= 0 || mode != MODE) return KV_BB_BAD_PARAMETER;
    if (value < MIN_RATE || value > MAX_RATE) return KV_BB_FREQUENCY_NOT_SUPPORTED;
    m_rate = value;
    m_mode = mode;
    return KV_BB_SUCCESS;
}

int CI2cdevSingleWireModule::OnGetConfiguration(int* value, int* mode) {
    const auto lock = m_board.Lock();
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    if (!value || !mode) return KV_BB_BAD_PARAMETER;
    *value = m_rate;
    *mode = m_mode;
    return KV_BB_SUCCESS;
}

int CI2cdevSingleWireModule::OnReceive(void* /*buffer*/, int /*size*/) {
    const auto lock = m_board.Lock();
    return m_board.Gone() ? KV_BB_DEVICE_NOT_RUNNING : KV_BB_NOT_IMPLEMENTED;
}

int CI2cdevSingleWireModule::OnSend(void* pattern, int flags) {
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

// Each data edge, and the stop's rise, must come within a fifth of a bit of
// its time: a receiver takes a quarter, so a pattern that holds the budget is
// read as sent. The stop's fall may come up to a bit late (a receiver takes a
// stop until 5T/2): it is not started more than half a bit late and must have
// happened within 9/10 of a bit. A missed edge cuts the pattern with a break
// (the line high for BREAK_BITS bits, at once), which makes a receiver drop
// what it has, a stop that looked complete included; the line rests low and
// the pattern goes again, for up to RETRY_WINDOW_NS.
int CI2cdevSingleWireModule::Send(CGpioLine& line, const uint8_t* bytes, size_t count, int latch) {
    const std::vector<SWireEdge> edges = WireEdges(bytes, count, m_rate);
    const size_t stopFall = edges.size() - 1;
    const int64_t bitNs = 1000000000LL / m_rate;
    const int64_t budget = bitNs / 5;
    const int64_t rest = std::max<int64_t>(REST_BITS * bitNs, REST_MIN_NS);
    const auto fail = [&](int error) {
        const int result = m_board.Failed(error, "GPIO_V2_LINE_SET_VALUES") ? KV_BB_DEVICE_NOT_RUNNING : CallResult(error);
        line.Set(latch);
        return result;
    };
    CEdgeTiming timing;
    const auto report = [&](const char* outcome, int attempts, size_t edge, int64_t late) {
        char text[300];
        std::snprintf(text, sizeof text,
                      "%s: single-wire pattern %s after %d attempts: the worst cut one was %.1f us late at edge %zu of "
                      "%zu at %d bit/s (it may be %.1f us)%s",
                      m_board.Node().c_str(), outcome, attempts, late / 1000.0, edge + 1, edges.size(), m_rate,
                      budget / 1000.0, !timing.Realtime() ? "; the thread has no real-time priority (see the README)" : "");
        m_board.Log(text);
    };

    if (latch)
        if (const int error = line.Set(0)) return fail(error);
    const int64_t first = MonotonicNs();
    int64_t worst = 0;
    size_t worstEdge = 0;
    for (int attempt = 1;; ++attempt) {
        const int64_t start = MonotonicNs();
        int level = 0;
        bool cut = false;
        for (size_t i = 0; i < edges.size() && !cut; ++i) {
            const int64_t deadline = start + edges[i].atNs;
            int64_t late = WaitUntil(deadline) - deadline;
            if (i != stopFall || late <= bitNs / 2) {
                if (const int error = line.Set(edges[i].level)) return fail(error);
                level = edges[i].level;
                // The edge happened while the call ran: its end bounds how late it was.
                late = MonotonicNs() - deadline;
                if (late <= (i == stopFall ? bitNs * 9 / 10 : budget)) continue;
            }
            cut = true;
            if (late > worst) worst = late, worstEdge = i;
            if (!level)
                if (const int error = line.Set(1)) return fail(error);
            WaitUntil(MonotonicNs() + BREAK_BITS * bitNs);
            if (const int error = line.Set(0)) return fail(error);
        }
        if (!cut) {
            WaitUntil(start + WireDurationNs(count, m_rate));
            if (latch)
                if (const int error = line.Set(latch)) return fail(error);
            if (attempt > 1) report("held", attempt, worstEdge, worst);
            return KV_BB_SUCCESS;
        }
        if (attempt >= 2 && MonotonicNs() - first > RETRY_WINDOW_NS) {
            report("given up", attempt, worstEdge, worst);
            if (latch) line.Set(latch);
            return KV_BB_TIMEOUT;
        }
        WaitUntil(MonotonicNs() + rest);
    }
}

}  // namespace i2cdev
