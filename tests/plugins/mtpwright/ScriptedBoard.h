#pragma once
// A bridge board for the faults the simulated bench cannot produce (a pin
// that cannot be driven, a missing module, a chosen answer at a chosen
// call): every call is recorded as one line in the bench's trace style and
// answers 0 unless a script says otherwise. The ID read answers `id`; a
// code-6 read answers the bytes of `memory` at its word address.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/KVBridgeBoard.h"

class ScriptedBoard : public IKVBridgeBoard {
public:
    struct Modules {
        bool gpio = true;
        bool wire = true;
        bool commands = true;
    };
    explicit ScriptedBoard(Modules modules);
    ScriptedBoard() : ScriptedBoard(Modules{}) {}
    ~ScriptedBoard() override;

    // The next `times` calls whose line starts with `prefix` answer `result`.
    void Answer(const std::string& prefix, int result, int times = INT_MAX);

    std::vector<std::string> calls;
    uint8_t id[20] = {0x46, 0x31, 0x0A, 0x01, 'M', 'T', 'P'};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x4780);

    // Lines that start with `prefix`.
    std::vector<std::string> CallsOf(const std::string& prefix) const;

    IKVI2CModule* GetI2CModule() override;
    IKVGPIOModule* GetGPIOModule() override;
    IKVExtendedModule* GetExtendedModule(const char* name) override;
    int FirmwareCheck(unsigned int*, unsigned int*) override { return 0; }
    BRIDGEDEVICEINFO* GetBridgeboardInfo() override { return nullptr; }

    // Records the line and answers it.
    int Call(const std::string& line);

private:
    struct SAnswer {
        std::string prefix;
        int result;
        int times;
    };
    class I2C;
    class Gpio;
    class Wire;
    class Commands;

    std::vector<SAnswer> m_answers;
    Modules m_modules;
    I2C* m_i2c;
    Gpio* m_gpio;
    Wire* m_wire;
    Commands* m_commands;
};

// Lower-case hexadecimal pairs, as the bench writes data.
std::string HexOf(const uint8_t* bytes, size_t count);
