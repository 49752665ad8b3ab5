#pragma once
// omniburn-cli on the simulated bench: Hublane loads Benchsim, whose board 0
// carries the 256-byte register-map chip at 0x50 and board 1 no chip. The
// test plug-in uses that chip as plain memory.

#include <sstream>

#include "tests/omniburn/cli/CliFixture.h"
#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/support/TempDir.h"

inline const char* kBenchProduct =
    "Capabilities=0x3F\nSlave=0x50\nAddressLength=1\nIdRegister=0xF0\nIdLength=4\n"
    "MemoryMap=Code:0x00:32;Id:0xF0:4\n";

class CliBench : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        environment["HUBLANE_CONFIG"] = dir.Write("Hublane.ini",
            "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
        environment["BENCHSIM_CONFIG"] = dir.Write("Benchsim.ini", Bench(""));
        Product("Bench", kBenchProduct);
    }

    // Two boards: the chip on board 0 (with `extra` keys), nothing on board 1.
    std::string Bench(const std::string& extra) const {
        return "[Main]\nBoardCount=2\nLog=bench.log\n"
               "[Board0]\nChip=regmap256\nAddress=0x50\nState=board0.state\nTrace=board0.trace\n" + extra +
               "[Board1]\nChip=\nTrace=board1.trace\n";
    }
    std::string Trace() const { return TempDir::Read(dir.File("board0.trace")); }
    int TraceCount(const std::string& op) const {
        std::istringstream in(Trace());
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.rfind(op + " ", 0) == 0;
        return n;
    }
    // A .qmf image of 32 counting bytes at 0, meant for the chip ID `id` (all eight characters compared).
    std::string Image(const std::string& name, const std::string& id) {
        const std::string path = dir.File(name);
        WriteTestQmf(path, {{0x00, 16}, {0x10, 16}}, id, {0, 1, 2, 3, 4, 5, 6, 7});
        return path;
    }
};
