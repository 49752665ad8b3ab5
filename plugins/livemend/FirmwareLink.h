#pragma once
// The firmware of a 4631 in online-update mode as the board's customized
// commands carry it: a pass writes or reads at most 256 bytes per command
// and ends with the end-of-pass command. The board's answers are not
// examined; a write that did not take shows in Verify, a read that failed
// leaves zeros.

#include <cstdint>
#include <functional>

#include "shared/KVBridgeBoard.h"

namespace livemend {

class CKVFirmwareLink {
public:
    // The fraction of the pass done, after each command that moves bytes.
    using Progress = std::function<void(double)>;

    explicit CKVFirmwareLink(IKVExtCustomizedCommandModule* commands) : m_commands(commands) {}

    // Sets the word address of `start`, writes the bytes, ends the pass.
    void Program(uint32_t start, uint32_t length, const uint8_t* data, const Progress& progress) const;
    // Reads from the word address of `start` on, ends the pass.
    void Read(uint32_t start, uint32_t length, uint8_t* buffer, const Progress& progress) const;
    // Tells the board the address the chip now answers at.
    void AnnounceOnlineAddress(uint8_t address) const;

private:
    // One command; `reply` (when set) receives the first `replyLength` bytes
    // of the command's data after the call, zeros when the board refused it.
    void Execute(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply = nullptr,
                 size_t replyLength = 0) const;

    IKVExtCustomizedCommandModule* m_commands;
};

}  // namespace livemend
