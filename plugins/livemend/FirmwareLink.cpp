#include "plugins/livemend/FirmwareLink.h"

#include <algorithm>
#include <cstring>

#include "plugins/livemend/OnlineChip.h"

namespace livemend {
namespace {

void Report(const CKVFirmwareLink::Progress& progress, uint32_t length, uint32_t remaining) {
    if (progress) progress(static_cast<double>(length - remaining) / length);
}

}  // namespace

void CKVFirmwareLink::Execute(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply,
                              size_t replyLength) const {
    __SKVCustomizedCommand command{};
    command.code = code;
    command.length = static_cast<uint32_t>(length);
    std::memcpy(command.data, data, std::min(length, sizeof command.data));
    const int result = m_commands ? m_commands->ExecuteCommand(&command) : KV_BB_DEVICE_NOT_RUNNING;
    if (!reply) return;
    // A refused read leaves zeros rather than the request's own bytes.
    if (result < 0) std::memset(command.data, 0, sizeof command.data);
    std::memcpy(reply, command.data, std::min(replyLength, sizeof command.data));
}

void CKVFirmwareLink::Program(uint32_t start, uint32_t length, const uint8_t* data, const Progress& progress) const {
    const uint32_t word = start / WORD_BYTES;
    const uint8_t address[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    Execute(CMD_SET_ADDRESS, address, sizeof address);

    uint8_t chunk[sizeof WRITE_PREFIX + MAX_COMMAND_BYTES];
    std::memcpy(chunk, WRITE_PREFIX, sizeof WRITE_PREFIX);
    uint32_t remaining = length;
    while (remaining > 0) {
        const uint32_t n = std::min<uint32_t>(remaining, MAX_COMMAND_BYTES);
        std::memcpy(chunk + sizeof WRITE_PREFIX, data + (length - remaining), n);
        Execute(CMD_WRITE, chunk, sizeof WRITE_PREFIX + n);
        remaining -= n;
        Report(progress, length, remaining);
    }

    const uint8_t end = 0x00;
    Execute(CMD_END_PASS, &end, 1);
}

void CKVFirmwareLink::Read(uint32_t start, uint32_t length, uint8_t* buffer, const Progress& progress) const {
    uint32_t word = start / WORD_BYTES;
    uint32_t remaining = length;
    while (remaining > 0) {
        const uint32_t n = std::min<uint32_t>(remaining, MAX_COMMAND_BYTES);
        const uint8_t request[4] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
                                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        Execute(CMD_READ, request, sizeof request, buffer + (length - remaining), n);
        word += n / WORD_BYTES;
        remaining -= n;
        Report(progress, length, remaining);
    }

    const uint8_t end = 0x00;
    Execute(CMD_END_PASS, &end, 1);
}

void CKVFirmwareLink::AnnounceOnlineAddress(uint8_t address) const { Execute(CMD_ONLINE_ADDRESS, &address, 1); }

}  // namespace livemend
