#pragma once
// The 912x's primitives on the bridge board: supply and mode entry through
// the GPIO and single-wire modules, and the register transfers of slave
// 0x40 (page and word access, trim registers, range tests). Every transfer
// failure ends a primitive with the board's code and is noted, in words, in
// the bus failure the link was given.

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/frame/BusFailure.h"
#include "plugins/fusemill/AC912xChip.h"
#include "shared/KVBridgeBoard.h"

class CKVOtpChipLink {
public:
    CKVOtpChipLink() = default;
    CKVOtpChipLink(IKVI2CModule* i2c, IKVGPIOModule* gpio, IKVExtGSOWModule* wire, CKVBusFailure* failure)
        : m_i2c(i2c), m_gpio(gpio), m_wire(wire), m_failure(failure) {}

    // The construction-time set-up: single-wire idle pattern, wire pin
    // released, 100 kHz. 0 when every step succeeded.
    int SetUp();

    int SupplyOn();
    void SupplyOff();
    // Never fails: the first failing step only cuts the sequence short.
    void ModeEntry();
    int BusProbe();
    // Bus probe; when it fails, mode entry and one more probe.
    int BusCheck();
    int WakeWrite();

    int ReadIdAnswer(uint8_t answer[ac912x::ID_BYTES]);
    int ReadVrr0Status(uint8_t status[2]);

    int PageRead(uint32_t wordAddress, uint8_t destination[ac912x::PAGE_BYTES]);
    // writeDelay < 0: half a millisecond per 1 bit of the page.
    int PageWrite(uint32_t wordAddress, const uint8_t source[ac912x::PAGE_BYTES], int writeDelay, int writeRetry);
    int WordWrite(uint32_t wordAddress, const uint8_t bytes[4]);
    int WordRead(uint32_t wordAddress, uint8_t bytes[4]);
    // RESULT_TRIM_MISMATCH when the register reads back another value.
    int TrimWrite(int n, uint8_t value);
    // Sends the range [start, start + length) as first and last word.
    int SetRange(int32_t start, uint32_t length);
    // 0 when the chip's CRC over the range equals that of a blank range, -74 when not.
    int RangeBlankTest(int32_t start, uint32_t length);
    // What the chip answered that made the last primitive fail with a code of
    // its own (-72, -73, -74, -100): "trim register 0 reads back 0x05
    // instead of 0x04". Board failures go to the bus failure instead.
    const std::string& Problem() const { return m_problem; }
    void ClearProblem() { m_problem.clear(); }

    // Switches the range to a margin-read condition and waits for the chip to
    // settle: -74 when it still reports a non-zero status after the polls.
    int EnterMargin(int32_t start, uint32_t length, const ac912x::MarginCondition& condition);

private:
    int SetAddress(uint32_t wordAddress);
    int Command(uint8_t reg);
    int WriteRegister(uint8_t reg, const uint8_t* data, size_t length);
    int RawWrite(const uint8_t* data, size_t length);
    int RawRead(uint8_t* data, size_t length);
    int ReadStatus(uint8_t& status);
    int Problem(int result, std::string text);
    int SetDirection(int pin, int direction);
    int SetLevel(int pin, int level);
    int Send(std::vector<uint8_t>& buffer, const char* what);

    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
    IKVExtGSOWModule* m_wire = nullptr;
    CKVBusFailure* m_failure = nullptr;
    std::string m_problem;
};
