/*
 * Sends single-wire patterns to the chip and keeps its answer until it is fetched. OnConfigure
 * stores the value and mode that later sends use, and a send is refused while the stored value is
 * not positive. OnSend fills m_answer through the chip, and OnReceive takes bytes from its front.
 */
#include "benchsim/BenchSingleWireModule.h"

#include <algorithm>

namespace benchsim {

int CBenchSingleWireModule::OnSend(void* pattern, int flags) {
    const auto call = m_board.Begin();
    const auto* buffer = static_cast<const uint8_t*>(pattern);
    // The buffer's count is in 32-bit words: "01 00" sends 4 bytes, "04 00" 16.
    const size_t words = buffer ? buffer[0] | buffer[1] << 8 : 0;
    // Two count bytes can claim up to 65535 * 4 = 262140 bytes, so the size is checked before the
    // chip gets the pattern. The 2 subtracted below is the count field itself.
    const size_t count = words * 4;
    int result = KV_BB_SUCCESS;
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (!buffer || flags != 0)
        result = KV_BB_BAD_PARAMETER;
    else if (count > KV_GSOW_PATTERN_BUFFER_SIZE - 2)
        result = KV_BB_INVALID_LENGTH;
    else if (m_value <= 0)
        result = KV_BB_MODULE_NOT_AVAILABLE;
    else if (const int fault = m_board.Fault("GSOWSEND"))
        result = fault;
    else {
        // Cleared only once the checks have passed, so a refused send leaves the earlier answer
        // readable. Without a powered chip the send still succeeds and takes its time, but no
        // answer follows.
        m_answer.clear();
        m_board.AddSingleWireBits(count * 8, m_value);
        if (CBenchChip* chip = m_board.Bus().PoweredChip())
            chip->SingleWire({m_value, m_mode, buffer + 2, count}, m_board.Pins(), m_answer);
    }
    CTraceLine line("GSOWSEND");
    if (buffer) {
        line.Dec("count", static_cast<long long>(words));
        // Refused patterns are traced as well, so the claimed count is cut to what the buffer can
        // hold.
        line.Bytes("data", buffer + 2, std::min<size_t>(count, KV_GSOW_PATTERN_BUFFER_SIZE - 2));
    }
    m_board.Trace(line.Result(result));
    return result;
}

int CBenchSingleWireModule::OnReceive(void* buffer, int size) {
    const auto call = m_board.Begin();
    int result;
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (!buffer || size < 0)
        result = KV_BB_BAD_PARAMETER;
    else
        result = static_cast<int>(std::min<size_t>(static_cast<size_t>(size), m_answer.size()));
    CTraceLine line("GSOWRECV");
    line.Dec("size", size).Result(result);
    // The result is either a byte count or an error code, which this test tells apart by sign.
    if (result >= 0) {
        std::copy_n(m_answer.begin(), result, static_cast<uint8_t*>(buffer));
        line.Bytes("data", m_answer.data(), static_cast<size_t>(result));
        // Delivered bytes are dropped, so an answer can be read in pieces: with 6 waiting, two
        // calls of size 4 return 4 and then 2, and a third returns 0.
        m_answer.erase(m_answer.begin(), m_answer.begin() + result);
    }
    m_board.Trace(line);
    return result;
}

int CBenchSingleWireModule::OnConfigure(int value, int mode) {
    const auto call = m_board.Begin();
    int result = KV_BB_SUCCESS;
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (value <= 0 || mode < 0)
        result = KV_BB_BAD_PARAMETER;
    else {
        // Both change together; a refused call keeps the former pair.
        m_value = value;
        m_mode = mode;
    }
    m_board.Trace(CTraceLine("GSOWCFG").Dec("value", value).Dec("mode", mode).Result(result));
    return result;
}

int CBenchSingleWireModule::OnGetConfiguration(int* value, int* mode) {
    const auto call = m_board.Begin();
    int result = KV_BB_SUCCESS;
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (!value || !mode)
        result = KV_BB_BAD_PARAMETER;
    CTraceLine line("GSOWGETCFG");
    line.Result(result);
    if (result == KV_BB_SUCCESS) {
        *value = m_value;
        *mode = m_mode;
        line.Dec("value", m_value).Dec("mode", m_mode);
    }
    m_board.Trace(line);
    return result;
}

}  // namespace benchsim
