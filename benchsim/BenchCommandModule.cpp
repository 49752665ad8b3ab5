/*
 * Answers which commands the board's chip knows and runs them on it. Each entry opens a call with
 * Begin, settles on one result, and traces one line that carries it, refusals included. A command
 * passes its checks, then the fault hook, then goes to the powered chip, and its wire time is
 * charged from the bytes sent and returned.
 */
#include "benchsim/BenchCommandModule.h"

#include <algorithm>
#include <cstring>

namespace benchsim {
namespace {

// The board carries a command to its chip as one I2C transfer: start, the
// chip's address, the code and the data bytes, and for a read command a
// repeated start, the address and the bytes read, then the stop.
uint64_t WireBits(size_t length, size_t replyLength) {
    // Each byte takes 9 bits, eight of data and the acknowledge. The 2 stands for the address and
    // the one-byte code, the outer ones for start and stop: 3 data bytes give 1 + 45 + 1 = 47.
    uint64_t bits = 1 + 9 * (2 + static_cast<uint64_t>(length)) + 1;
    // A reply of 2 bytes adds 1 + 9 * 3 = 28 bits.
    if (replyLength) bits += 1 + 9 * (1 + static_cast<uint64_t>(replyLength));
    return bits;
}

}  // namespace

// Without a chip the list is empty, so the count is 0 and every code is refused as not
// implemented.
std::vector<uint32_t> CBenchCommandModule::Codes() const {
    const CBenchChip* chip = m_board.Bus().Chip();
    return chip ? chip->Commands() : std::vector<uint32_t>();
}

int CBenchCommandModule::OnGetSupportedCommandCount() {
    const auto call = m_board.Begin();
    const int result = call.Live() ? static_cast<int>(Codes().size()) : KV_BB_DEVICE_NOT_RUNNING;
    m_board.Trace(CTraceLine("CMDCOUNT").Result(result));
    return result;
}

int CBenchCommandModule::OnGetSupportedCommand(int index, unsigned int* code) {
    const auto call = m_board.Begin();
    // One copy of the list serves both the bounds check and the read below.
    const std::vector<uint32_t> codes = call.Live() ? Codes() : std::vector<uint32_t>();
    int result = KV_BB_SUCCESS;
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (!code || index < 0 || static_cast<size_t>(index) >= codes.size())
        result = KV_BB_BAD_PARAMETER;
    CTraceLine line("CMDCODE");
    line.Dec("index", index).Result(result);
    if (result == KV_BB_SUCCESS) {
        *code = codes[index];
        line.Dec("code", *code);
    }
    m_board.Trace(line);
    return result;
}

int CBenchCommandModule::OnGetMaxDataLength() {
    const auto call = m_board.Begin();
    const int result = call.Live() ? static_cast<int>(MAX_DATA_LENGTH) : KV_BB_DEVICE_NOT_RUNNING;
    m_board.Trace(CTraceLine("CMDMAX").Result(result));
    return result;
}

int CBenchCommandModule::OnExecuteCommand(__SKVCustomizedCommand* command) {
    const auto call = m_board.Begin();
    // The chip fills a separate buffer, so the caller's data still holds the sent bytes when they
    // are traced.
    uint8_t reply[MAX_DATA_LENGTH] = {};
    size_t replyLength = 0;
    int result = KV_BB_SUCCESS;
    // The order decides which error is reported. The fault hook comes after the argument checks,
    // so a refused command never reaches it.
    if (!call.Live())
        result = KV_BB_DEVICE_NOT_RUNNING;
    else if (!command)
        result = KV_BB_BAD_PARAMETER;
    else if (command->length > MAX_DATA_LENGTH)
        result = KV_BB_INVALID_LENGTH;
    else if (const std::vector<uint32_t> codes = Codes();
             std::find(codes.begin(), codes.end(), command->code) == codes.end())
        result = KV_BB_NOT_IMPLEMENTED;
    else if (const int fault = m_board.Fault("CMD"))
        result = fault;
    else if (CBenchChip* chip = m_board.Bus().PoweredChip()) {
        result = chip->Command(command->code, command->data, command->length, reply, replyLength);
        // A failed command is charged for the sent part only.
        m_board.AddI2CBits(WireBits(command->length, result >= 0 ? replyLength : 0));
    } else {
        result = KV_BB_ADDRESS_NACK;
    }

    CTraceLine line("CMD");
    if (command) {
        line.Dec("code", command->code).Dec("len", command->length);
        // Refused commands are traced too, so the length may exceed the array and must be clamped.
        line.Bytes("data", command->data, std::min<size_t>(command->length, MAX_DATA_LENGTH));
    }
    line.Result(result);
    // Only the chip sets replyLength, so a nonzero value also means that `command` is not null.
    if (result >= 0 && replyLength > 0) {
        replyLength = std::min<size_t>(replyLength, MAX_DATA_LENGTH);
        std::memcpy(command->data, reply, replyLength);
        line.Bytes("data", reply, replyLength);
    }
    m_board.Trace(line);
    return result;
}

}  // namespace benchsim
