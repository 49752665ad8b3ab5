// Writing and reading one area: MTP access opened and the area selected on
// the chip's registers, then the bytes in chunks of the board's customized
// commands.
#include <algorithm>
#include <cstring>

#include "plugins/frame/Format.h"
#include "plugins/frame/OperationProgress.h"
#include "plugins/mtpwright/MtpProgram.h"

using namespace mtp4631;

// The record carries request and answer: clearing it removes the previous reply, and AreaRead
// afterwards takes its bytes from the same data field. Callers keep `length` within that field;
// their longest request is 66 bytes, a two-byte prefix and one full chunk.
int CKV4631MtpProgram::Execute(IKVExtCustomizedCommandModule* commands, uint32_t code, const uint8_t* data,
                               size_t length, __SKVCustomizedCommand& record) {
    std::memset(&record, 0, sizeof record);
    record.code = code;
    record.length = static_cast<uint32_t>(length);
    std::memcpy(record.data, data, length);
    const int result = commands->ExecuteCommand(&record);
    return BusFailure().Note(result, KVFormat("Command %u with %zu data byte%s", code, length, length == 1 ? "" : "s"));
}

// The area must be selected before code 4 is sent: Main 0x0002 and Info 0x4002 both encode to the
// bytes 0x20 0x00, so only this register tells them apart.
int CKV4631MtpProgram::OpenArea(const SArea& area) {
    int result = 0;
    for (uint8_t step : MTP_ACCESS_STEPS)
        if ((result = WriteRegister(REG_MTP_ACCESS, &step, 1)) < 0) return result;
    const uint8_t select[2] = {area.select, 0x00};
    return WriteRegister(REG_AREA_SELECT, select, sizeof select);
}

int CKV4631MtpProgram::AreaWrite(const SArea& area, uint32_t address, uint32_t count, const uint8_t* data,
                                 CKVOperationProgress& progress) {
    IKVExtCustomizedCommandModule* commands = CommandModule();
    if (!commands) return NoCommandModule();
    // Unlike AreaRead, which relies on ReadRange for it, this enters MTP mode itself, so a range
    // spanning both areas enters twice.
    int result = EnterMtpMode();
    if (result >= 0) result = OpenArea(area);
    if (result < 0) return result;

    __SKVCustomizedCommand record;
    const uint8_t slave = SLAVE;
    if ((result = Execute(commands, CMD_SLAVE, &slave, 1, record)) < 0) return result;
    uint8_t start[2];
    WriteAddress(address, start);
    if ((result = Execute(commands, CMD_WRITE_ADDRESS, start, sizeof start, record)) < 0) return result;

    // The start address goes out once; the chunks repeat only its first byte and carry no new
    // position, so they must follow in ascending order without gaps. For 100 bytes the loop sends
    // 64 and then 36.
    uint8_t chunk[2 + CHUNK_BYTES] = {start[0], WRITE_DATA_MARK};
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(CHUNK_BYTES, count - done);
        std::memcpy(chunk + 2, data + done, n);
        if ((result = Execute(commands, CMD_WRITE_DATA, chunk, 2 + n, record)) < 0) return result;
        done += n;
        progress.Advance(n);
    }
    return result;
}

// Code 6 addresses whole words: a part that starts inside a word is read
// from the word's first byte and the bytes before it are dropped.
int CKV4631MtpProgram::AreaRead(const SArea& area, uint32_t address, uint32_t count, uint8_t* buffer,
                                CKVOperationProgress& progress) {
    IKVExtCustomizedCommandModule* commands = CommandModule();
    if (!commands) return NoCommandModule();
    int result = OpenArea(area);
    if (result < 0) return result;

    __SKVCustomizedCommand record;
    const uint8_t slave = SLAVE;
    // For 100 bytes at address 6, skip is 2, at is 4 and end is 106: the first chunk reads 64 and
    // delivers 62, the second reads and delivers 38.
    uint32_t skip = address & 3;
    uint32_t at = address - skip;
    const uint32_t end = address + count;
    while (at < end) {
        const uint32_t n = std::min(CHUNK_BYTES, end - at);
        Execute(commands, CMD_SLAVE, &slave, 1, record);
        uint8_t request[4];
        ReadRequest(at, n, request);
        if ((result = Execute(commands, CMD_READ, request, sizeof request, record)) < 0) return result;
        std::memcpy(buffer, record.data + skip, n - skip);
        buffer += n - skip;
        progress.Advance(n - skip);
        at += n;
        // Chunks of 64 bytes keep the word alignment, so only the first can have bytes to drop.
        skip = 0;
    }
    return result;
}
