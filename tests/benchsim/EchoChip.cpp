/*
 * Implements a chip that turns the calls it gets into short strings, so that a test can compare a
 * whole exchange as a list. The registration object makes the chip known by name, CreateEcho
 * builds it from the board's settings, and the bench then calls its methods. Attach has to come
 * before customized command 5, which writes through the pointer kept there. The event list is
 * shared by all echo chips in the process and is not cleared here, so a test empties it before the
 * part it wants to check.
 */
#include "tests/benchsim/EchoChip.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "benchsim/chips/ChipRegistry.h"
#include "benchsim/chips/ChipState.h"

namespace benchsim {
namespace {

// Gives at least two lower-case digits, so 5 becomes "05" and 0x2A becomes "2a". The callers pass
// single bytes, which fit the buffer easily.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

void Event(const std::string& event) { EchoEvents().push_back(event); }

class CEchoChip : public CBenchChip {
public:
    CEchoChip(uint8_t address, int refuseByte, int powerPin, bool throws)
        : m_address(address), m_refuseByte(refuseByte), m_powerPin(powerPin), m_throws(throws) {}

    // The same 4 bounds the fill in Factory and the write in Command; the three have to change
    // together.
    size_t StateSize() const override { return 4; }
    uint32_t StateVersion() const override { return 3; }
    void Factory(CChipState& state) override { state.Fill(0, 0xEE, 4); }
    void Attach(CChipState& state) override {
        // The state is borrowed, not owned, and has to outlive the chip's use of it.
        m_state = &state;
        // Shows the first state byte, so the event tells a fresh chip ("attach ee") from one whose
        // state was loaded with other content.
        Event("attach " + Hex(state.Get(0)));
    }
    // A negative pin, the default, means that the chip always has power.
    bool Powered(const CBenchPins& pins) const override { return m_powerPin < 0 || pins.High(m_powerPin); }
    void PowerChanged(bool on) override { Event(on ? "power on" : "power off"); }

    bool I2CStart(uint8_t address, bool read) override {
        // Thrown before anything is recorded, so a start that throws leaves no event.
        if (m_throws) throw std::runtime_error("the echo chip broke");
        const bool ack = address == m_address;
        Event("S" + Hex(address) + (read ? "R" : "W") + (ack ? "" : " nack"));
        // Restarts the count at each start, acknowledged or not, so RefuseByte counts from the
        // latest start.
        m_written = 0;
        return ack;
    }
    bool I2CWrite(uint8_t byte) override {
        // Compares first and counts afterwards, so RefuseByte=0 refuses the first byte after a
        // start. With -1 nothing matches, as the count begins at 0. For RefuseByte=1, writing 0x40
        // and 0x5A records "40" and "5a nack".
        const bool ack = m_written++ != m_refuseByte;
        Event(Hex(byte) + (ack ? "" : " nack"));
        return ack;
    }
    void I2CRead(uint8_t* bytes, size_t count) override {
        for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
        // One event per call whatever the count; the byte pattern begins again at 0xA0 with each
        // call.
        Event("R" + std::to_string(count));
    }
    void I2CStop() override { Event("P"); }

    void SingleWire(const SSingleWireFrame& frame, const CBenchPins& pins, std::vector<uint8_t>& answer) override {
        std::string bytes;
        for (size_t i = 0; i < frame.count; ++i) bytes += Hex(frame.bytes[i]);
        Event("SW " + std::to_string(frame.value) + " " + std::to_string(frame.mode) + " " + bytes +
              (pins.Driven(32) ? " pin32 driven" : ""));
        // Replaces whatever the vector held. The length is cut to one byte, so 24 bytes answer 5A
        // 18.
        answer = {0x5A, static_cast<uint8_t>(frame.count)};
    }

    std::vector<uint32_t> Commands() const override { return {6, 5}; }
    int Command(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply, size_t& replyLength) override {
        Event("CMD " + std::to_string(code) + " " + std::to_string(length));
        if (code == 6) {
            // Without data there is no byte to read the count from, so the reply is empty. With
            // data[0] = 3 the reply is 01 02 03.
            replyLength = length ? data[0] : 0;
            for (size_t i = 0; i < replyLength; ++i) reply[i] = static_cast<uint8_t>(i + 1);
        } else {
            // Handles the other listed code, 5. Longer data is cut to the four bytes of state;
            // data beyond them still shows in the recorded length.
            m_state->Write(0, data, std::min<size_t>(length, 4));
        }
        return KV_BB_SUCCESS;
    }

private:
    uint8_t m_address;
    int m_refuseByte;
    int m_powerPin;
    bool m_throws;
    int m_written = 0;
    CChipState* m_state = nullptr;
};

// Reports a bad address through the error text and a null result, but lets Throw=create escape as
// an exception, which gives tests both ways for making a chip to fail. Throw=start is only passed
// on and takes effect at the first I2C start.
std::unique_ptr<CBenchChip> CreateEcho(const CChipSettings& settings, std::string& error) {
    const int address = settings.GetInt("Address", 0x2A);
    if (address < 0 || address > 127) {
        error = "Address out of range";
        return nullptr;
    }
    const std::string throws = settings.GetString("Throw", "");
    if (throws == "create") throw std::bad_alloc();
    return std::make_unique<CEchoChip>(static_cast<uint8_t>(address), settings.GetInt("RefuseByte", -1),
                                       settings.GetInt("PowerPin", -1), throws == "start");
}

// Registers the chip while static objects are initialised, before main runs, so linking this
// source into a program is enough to make Chip=echo available.
const CChipRegistration registration({"echo", "event recorder for tests", &CreateEcho});

}  // namespace

std::vector<std::string>& EchoEvents() {
    // Created at the first call, so it is ready however early an event arrives. Callers get the
    // list itself, so clearing it clears it for the chips too.
    static std::vector<std::string> events;
    return events;
}

}  // namespace benchsim
