#pragma once
// What the modules of one simulated board share: the lock that puts their
// calls in one order, the device file, the pins, the bus with its chips and
// their state, the fault plan and the trace. Once the board is unplugged
// its chips are gone and every call answers KV_BB_DEVICE_NOT_RUNNING.

#include <memory>
#include <mutex>
#include <string>

#include "benchsim/BenchConfig.h"
#include "benchsim/BusTrace.h"
#include "benchsim/ChipBus.h"
#include "benchsim/DeviceFile.h"
#include "benchsim/FaultPlan.h"
#include "benchsim/WireClock.h"
#include "benchsim/chips/ChipState.h"

namespace benchsim {

class CBoardContext {
public:
    CBoardContext() = default;
    ~CBoardContext();
    CBoardContext(const CBoardContext&) = delete;
    CBoardContext& operator=(const CBoardContext&) = delete;

    // Plugs the board in and brings up its chip with the chip's state;
    // false with `error` (nothing stays open) when anything does not fit.
    bool Open(const SBenchConfig& config, const SBoardSettings& settings, std::string& error);

    // One module call: it holds the board's lock until it ends, and Live()
    // says whether the board is still plugged in.
    class CCall {
    public:
        bool Live() const { return m_live; }

    private:
        friend class CBoardContext;
        CCall(std::unique_lock<std::mutex> lock, bool live) : m_lock(std::move(lock)), m_live(live) {}
        std::unique_lock<std::mutex> m_lock;
        bool m_live;
    };
    // Begins a module call: counts it for UnplugAfter and looks at the device.
    CCall Begin();
    // Whether the board is plugged in now, without counting a call.
    bool Plugged();
    // The line of a call that ended in an exception (a chip model's, or no
    // memory; the frame's entry guard words it), in the bench's log.
    void LogFailure(const std::string& line) noexcept;

    // For the modules, during a call. Trace ends a segment of the call: the
    // line gets the time the bus, the pins and the chip took since the last
    // one, and under Timing=wire the call waits for the wire once it is
    // further ahead than CWireClock::LEAD.
    void Trace(const CTraceLine& line);
    void AddI2CBits(uint64_t bits) { m_clock.AddI2CBits(bits, m_kHz); }
    void AddPinEdge() { m_clock.Add(std::chrono::microseconds(m_gpioEdgeUs)); }
    void AddSingleWireBits(uint64_t bits, int bitsPerSecond) { m_clock.AddSingleWireBits(bits, bitsPerSecond); }
    // The I2C bus frequency the wire time is counted at.
    unsigned I2CKHz() const { return m_kHz; }
    void SetI2CKHz(unsigned kHz) { m_kHz = kHz; }
    // Counts a transfer; the code an injected failure gives it, or 0.
    int Fault(const char* kind) { return m_faults.Transfer(kind); }
    CChipBus& Bus() { return m_bus; }
    CBenchPins& Pins() { return m_pins; }
    void PinsChanged() { m_bus.PinsChanged(m_pins); }
    const SBoardSettings& Settings() const { return m_settings; }
    const std::string& ChipSummary() const { return m_chipSummary; }

private:
    bool Unplugged();
    void Unplug(const char* reason);
    // A line outside any module call (connect, unplug, disconnect).
    void TraceEvent(CTraceLine line);

    std::mutex m_mutex;
    SBoardSettings m_settings;
    std::string m_logFile;
    std::string m_chipSummary;
    CDeviceFile m_device;
    CBusTrace m_trace;
    CFaultPlan m_faults;
    std::unique_ptr<CChipState> m_state;  // outlives the chips, which work on it
    CChipBus m_bus;
    CBenchPins m_pins;
    CWireClock m_clock;
    bool m_wireTiming = false;  // Timing=wire: the device file is looked at once per CWireClock::LEAD
    CWireClock::Clock::time_point m_deviceSeen{};
    bool m_traceTime = false;
    unsigned m_gpioEdgeUs = 0;
    unsigned m_kHz = 100;  // after connect
    bool m_open = false;
    bool m_unplugged = false;
};

}  // namespace benchsim
