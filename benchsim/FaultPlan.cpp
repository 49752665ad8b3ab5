/*
 * Turns a board's fault settings into checks on two independent counters, one for transfers and
 * one for module calls. Read validates the settings and stops at the first malformed one, so the
 * plan counts only once it has returned true. Transfer and UnplugsBeforeCall advance their
 * counters as they answer, so asking twice for one event shifts all later numbers.
 */
#include "benchsim/FaultPlan.h"

#include <algorithm>
#include <cstdlib>

#include "shared/KVResult.h"

namespace benchsim {
namespace {

const std::vector<std::string> kTransferKinds = {"I2CW", "I2CR", "I2CSCAN", "GSOWSEND", "CMD"};
const std::vector<std::string> kDefaultKinds = {"I2CW", "I2CR", "GSOWSEND", "CMD"};

// Empty items are kept, so "3," gives "3" and "", and Read then rejects the list instead of
// ignoring the stray comma.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        items.push_back(item);
        start = end + 1;
    }
    return items;
}

bool Number(const std::string& text, uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return value > 0;
}

}  // namespace

bool CFaultPlan::Read(const CChipSettings& settings, std::string& error) {
    const std::string failing = settings.GetString("FailTransfer");
    if (!failing.empty()) {
        for (const std::string& item : Split(failing)) {
            // "4" becomes 4 to 4, "4-6" stays as written and "4-" has no upper end; "-6" fails
            // because its first number is empty.
            const size_t dash = item.find('-');
            SRange range{};
            bool valid = Number(item.substr(0, dash), range.first);
            if (dash == std::string::npos)
                range.last = range.first;
            else if (dash + 1 == item.size())
                range.last = UINT64_MAX;
            else
                valid = valid && Number(item.substr(dash + 1), range.last) && range.last >= range.first;
            if (!valid) {
                error = "FailTransfer=" + failing + ": '" + item + "' is not N, N-M or N- (transfers count from 1)";
                return false;
            }
            m_failing.push_back(range);
        }
    }

    const std::string kinds = settings.GetString("FailOn");
    m_kinds = kinds.empty() ? kDefaultKinds : Split(kinds);
    for (const std::string& kind : m_kinds)
        if (std::find(kTransferKinds.begin(), kTransferKinds.end(), kind) == kTransferKinds.end()) {
            error = "FailOn=" + kinds + ": '" + kind + "' is not one of I2CW, I2CR, I2CSCAN, GSOWSEND, CMD";
            return false;
        }

    m_code = settings.GetInt("FailCode", KV_BB_TIMEOUT);
    // 0 cannot be a failure code, since Transfer returns it for a transfer that goes through.
    if (m_code > -1 || m_code < KV_BB_UNKNOWN_ERROR) {
        error = "FailCode=" + std::to_string(m_code) + " is not a board failure code (-1 to -29)";
        return false;
    }

    m_unplugAfter = settings.GetInt("UnplugAfter", -1);
    if (m_unplugAfter < -1) {
        error = "UnplugAfter=" + std::to_string(m_unplugAfter) + " must be 0 or more";
        return false;
    }
    return true;
}

int CFaultPlan::Transfer(const char* kind) {
    if (std::find(m_kinds.begin(), m_kinds.end(), kind) == m_kinds.end()) return 0;
    // Unlisted kinds leave the count alone: with FailOn=I2CW and FailTransfer=2 the second I2C
    // write fails, however many reads come between.
    const uint64_t number = ++m_transfers;
    for (const SRange& range : m_failing)
        if (number >= range.first && number <= range.last) return m_code;
    return 0;
}

bool CFaultPlan::UnplugsBeforeCall() {
    ++m_calls;
    // With 2, calls 1 and 2 pass and the third is refused; 0 refuses the first call, -1 none.
    return m_unplugAfter >= 0 && m_calls > static_cast<uint64_t>(m_unplugAfter);
}

}  // namespace benchsim
