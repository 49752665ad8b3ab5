/*
 * Turns firmware writes and reads into the board's numbered customized commands. Program and Read
 * cut a range into chunks and pass each one to Execute, which packs the command, runs it and, on a
 * refusal, notes the words Describe builds. A write sets its address once at the start, while a
 * read carries the word address in each request.
 */
#include "plugins/livemend/FirmwareLink.h"

#include <algorithm>
#include <cstring>

#include "plugins/frame/Format.h"
#include "plugins/livemend/OnlineChip.h"

namespace livemend {
namespace {

std::string Describe(uint32_t code, const uint8_t* data, size_t length) {
    switch (code) {
    case CMD_SET_ADDRESS: return KVFormat("Command 4 (set the word address 0x%02X%02X)", data[0], data[1]);
    // The length counts the two prefix bytes too, so a command of 258 bytes is described as a
    // write of 256.
    case CMD_WRITE: return KVFormat("Command 5 (write %zu bytes)", length - sizeof WRITE_PREFIX);
    case CMD_READ: return KVFormat("Command 6 (read %u bytes at word 0x%02X%02X)", data[2] << 8 | data[3], data[0], data[1]);
    case CMD_END_PASS: return "Command 7 (end of the pass)";
    case CMD_ONLINE_ADDRESS: return KVFormat("Command 9 (the update address 0x%02X)", data[0]);
    default: return KVFormat("Command %u", code);
    }
}

}  // namespace

// The command's data buffer works in both directions: the request is copied in before the call and
// the reply is taken from the same bytes after it.
int CKVFirmwareLink::Execute(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply,
                             size_t replyLength) const {
    __SKVCustomizedCommand command{};
    command.code = code;
    command.length = static_cast<uint32_t>(length);
    std::memcpy(command.data, data, std::min(length, sizeof command.data));
    const int result = m_commands ? m_commands->ExecuteCommand(&command) : KV_BB_DEVICE_NOT_RUNNING;
    if (result < 0) {
        if (m_failure) m_failure->Note(result, Describe(code, data, length));
        return result;
    }
    if (reply) std::memcpy(reply, command.data, std::min(replyLength, sizeof command.data));
    return result;
}

int CKVFirmwareLink::Program(uint32_t start, uint32_t length, const uint8_t* data,
                             CKVOperationProgress& progress) const {
    // Byte address 0x3FF8 becomes word 0x0FFE, sent as 0x0F and then 0xFE.
    const uint32_t word = start / WORD_BYTES;
    const uint8_t address[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    int r = Execute(CMD_SET_ADDRESS, address, sizeof address);
    if (r < 0) return r;

    uint8_t chunk[sizeof WRITE_PREFIX + MAX_COMMAND_BYTES];
    std::memcpy(chunk, WRITE_PREFIX, sizeof WRITE_PREFIX);
    for (uint32_t done = 0; done < length;) {
        // 600 bytes go out as 256, 256 and 88.
        const uint32_t n = std::min<uint32_t>(length - done, MAX_COMMAND_BYTES);
        std::memcpy(chunk + sizeof WRITE_PREFIX, data + done, n);
        if ((r = Execute(CMD_WRITE, chunk, sizeof WRITE_PREFIX + n)) < 0) return r;
        done += n;
        progress.Advance(n);
    }

    const uint8_t end = 0x00;
    r = Execute(CMD_END_PASS, &end, 1);
    // A positive result becomes 0, because callers take anything but 0 as a failure.
    return r < 0 ? r : 0;
}

int CKVFirmwareLink::Read(uint32_t start, uint32_t length, uint8_t* buffer, CKVOperationProgress& progress) const {
    uint32_t word = start / WORD_BYTES;
    int r = 0;
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min<uint32_t>(length - done, MAX_COMMAND_BYTES);
        const uint8_t request[4] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
                                    static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        if ((r = Execute(CMD_READ, request, sizeof request, buffer + done, n)) < 0) return r;
        // A full chunk moves on by 64 words. Only the last chunk can be no multiple of 4, and the
        // address is not used after it.
        word += n / WORD_BYTES;
        done += n;
        progress.Advance(n);
    }

    const uint8_t end = 0x00;
    r = Execute(CMD_END_PASS, &end, 1);
    return r < 0 ? r : 0;
}

int CKVFirmwareLink::AnnounceOnlineAddress(uint8_t address) const {
    const int r = Execute(CMD_ONLINE_ADDRESS, &address, 1);
    return r < 0 ? r : 0;
}

}  // namespace livemend
