#pragma once
// The firmware of a 4631 in online-update mode as the board's customized
// commands carry it: a pass writes or reads at most 256 bytes per command
// and ends with the end-of-pass command. The first command the board
// refuses ends the pass with the board's code, noted in words in the bus
// failure; the pass is then not ended, since the chip took no part of it
// that could be trusted.

#include <cstdint>

#include "plugins/frame/BusFailure.h"
#include "plugins/frame/OperationProgress.h"
#include "shared/KVBridgeBoard.h"

namespace livemend {

class CKVFirmwareLink {
public:
    CKVFirmwareLink(IKVExtCustomizedCommandModule* commands, CKVBusFailure* failure)
        : m_commands(commands), m_failure(failure) {}

    // Sets the word address of `start`, writes the bytes, ends the pass;
    // `progress` advances by the bytes of each command.
    int Program(uint32_t start, uint32_t length, const uint8_t* data, CKVOperationProgress& progress) const;
    // Reads from the word address of `start` on, ends the pass.
    int Read(uint32_t start, uint32_t length, uint8_t* buffer, CKVOperationProgress& progress) const;
    // Tells the board the address the chip now answers at.
    int AnnounceOnlineAddress(uint8_t address) const;

private:
    // One command; `reply` (when set) receives the first `replyLength` bytes
    // of the command's data after the call.
    int Execute(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply = nullptr,
                size_t replyLength = 0) const;

    IKVExtCustomizedCommandModule* m_commands;
    CKVBusFailure* m_failure;
};

}  // namespace livemend
