/*
 * Builds the scan error text entry by entry, stopping before the host's message limit.
 */
#include "plugins/livemend/ScannedAddresses.h"

#include "plugins/frame/Format.h"
#include "plugins/frame/PluginMessages.h"

namespace livemend {

std::string ScannedAddressMessage(const std::vector<uint8_t>& seen) {
    constexpr size_t limit = KV_MESSAGE_BUFFER_SIZE - 1;
    const std::string more = "...";
    std::string message = "Scanned Address:";
    for (size_t i = 0; i < seen.size(); ++i) {
        const std::string entry = KVFormat("0x%02X ", seen[i]);
        const bool last = i + 1 == seen.size();
        // Room for the dots stays reserved until the last entry: 47 entries plus dots fill 254 of
        // 255 characters.
        if (message.size() + entry.size() + (last ? 0 : more.size()) > limit) return message + more;
        message += entry;
    }
    return message;
}

}  // namespace livemend
