/*
 * Brings one simulated board up, keeps its calls in order and takes it down again. Open checks the
 * settings, claims the device file and joins chip, state and bus; after that each module call
 * starts with Begin, which takes the lock and finds out whether the board is still there. During
 * the call the bus and the pins run up wire time, and Trace turns it into a stamped line and,
 * where needed, a wait. An unplug, whether by a removed device file or by the fault plan, is final
 * for the object: it drops the chips and their state, and later calls find the board not live.
 */
#include "benchsim/BoardContext.h"

#include "benchsim/BenchLog.h"
#include "benchsim/Bystander.h"
#include "benchsim/chips/ChipRegistry.h"

namespace benchsim {
namespace {

// The list for the refusal message, such as "a, b", or "none" when no model is registered.
std::string KnownChips() {
    std::string names;
    for (const SChipModelInfo& model : ChipModels()) names += (names.empty() ? "" : ", ") + std::string(model.name);
    return names.empty() ? "none" : names;
}

}  // namespace

// A board whose Open failed never set m_open, so it leaves no DISCONNECT line without a CONNECT
// before it.
CBoardContext::~CBoardContext() {
    if (!m_open) return;
    // The wire time still ahead is the last call's: the operation takes it.
    if (!m_unplugged) m_clock.CatchUp();
    TraceEvent(CTraceLine("DISCONNECT").Result(KV_BB_SUCCESS));
}

// Flushed at once, since no later call may come to push the line out.
void CBoardContext::TraceEvent(CTraceLine line) {
    const CWireClock::Duration at = m_clock.Event();
    if (m_traceTime) line.Time(at, {});
    m_trace.Write(line);
    m_trace.Flush();
}

void CBoardContext::Trace(const CTraceLine& line) {
    // Bits are charged at the frequency in force now, not when they were clocked. Transfers must
    // therefore be traced before SetI2CKHz changes it.
    m_clock.AddI2CBits(m_bus.TakeBits(), m_kHz);
    m_clock.Add(m_bus.TakeWorkTime());
    // Settle closes the segment, so the bus bits and the chips' own time have to be added before
    // it.
    const CWireClock::SSegment segment = m_clock.Settle();
    if (!m_traceTime) {
        m_trace.Write(line);
    } else {
        // Time appends to the line it is called on, and the caller's line is const, hence the
        // copy.
        CTraceLine stamped = line;
        m_trace.Write(stamped.Time(segment.at, segment.wire));
    }
    if (segment.wait) {
        // The bench waits for the wire: the time to write what it kept.
        m_trace.Flush();
        m_clock.CatchUp();
    }
}

bool CBoardContext::Open(const SBenchConfig& config, const SBoardSettings& settings, std::string& error) {
    m_settings = settings;
    m_logFile = config.logFile;
    m_traceTime = config.traceTime;
    m_gpioEdgeUs = config.gpioEdgeUs;
    const CChipSettings keys = ChipSettingsOf(config, settings.index);
    // The bench-wide problem comes first, so it is the one reported when both are set.
    for (const std::string& problem : {config.problem, settings.problem})
        if (!problem.empty()) {
            error = problem;
            return false;
        }
    if (!m_faults.Read(keys, error)) return false;

    // The chip is created before the device file is touched: a wrong Chip= or a bad chip setting
    // fails without leaving a device file behind.
    std::unique_ptr<CBenchChip> chip;
    const SChipModelInfo* model = nullptr;
    if (!settings.chip.empty()) {
        model = FindChipModel(settings.chip);
        if (!model) {
            error = "Chip=" + settings.chip + " is not a chip this bench knows (it knows " + KnownChips() + ")";
            return false;
        }
        std::string problem;
        chip = model->create(keys, problem);
        if (!chip) {
            error = "Chip=" + settings.chip + ": " + problem;
            return false;
        }
        m_chipSummary = model->summary;
    }

    // Plugging takes the exclusive lock on the device file. It comes before the trace and the
    // state file are opened, so a connection refused here touches neither.
    if (!m_device.Plug(settings.deviceFile, error)) return false;
    if (!m_trace.Open(settings.traceFile, config.wireTiming, error)) return false;

    if (chip) {
        const auto factory = [&chip](CChipState& state) { chip->Factory(state); };
        if (settings.stateFile.empty()) {
            m_state = CChipState::InMemory(model->name, chip->StateVersion(), chip->StateSize(), factory);
        } else {
            std::string problem;
            bool created = false;
            m_state = CChipState::Open(settings.stateFile, model->name, chip->StateVersion(), chip->StateSize(),
                                       factory, problem, &created);
            if (!m_state) {
                error = "the state file " + settings.stateFile + " is refused: " + problem +
                        "; delete it, or run `benchsim reset " + std::to_string(settings.index) +
                        "`, for a chip fresh from the factory";
                return false;
            }
            if (created) WriteBenchLog(m_logFile, "board " + std::to_string(settings.index) +
                                                      ": a factory-fresh " + settings.chip + " in " +
                                                      settings.stateFile);
        }
        // The chip gets its state before it joins the bus, because PinsChanged below may already
        // power it up and call into it.
        chip->Attach(*m_state);
        m_bus.SetChip(std::move(chip));
    }
    for (uint8_t address : settings.bystanders) m_bus.AddBystander(std::make_unique<CBystander>(address));
    m_bus.PinsChanged(m_pins);

    m_open = true;
    m_wireTiming = config.wireTiming;
    m_clock.Start(config.wireTiming);
    // The local chip was moved into the bus, so it is fetched back from there. It receives a
    // pointer into m_clock, which lives as long as this object.
    if (CBenchChip* chip = m_bus.Chip()) chip->UseWireTime(&m_clock.SegmentStart());
    TraceEvent(CTraceLine("CONNECT").Dec("board", settings.index).Word("chip", settings.chip).Result(0));
    return true;
}

// Needs m_mutex held and a board not yet unplugged; both callers check the latter, so there is one
// UNPLUG line per board.
void CBoardContext::Unplug(const char* reason) {
    m_unplugged = true;
    m_device.Unplug();
    // The chips go before the state, because they work on it.
    m_bus.Clear();
    m_state.reset();
    TraceEvent(CTraceLine("UNPLUG").Word("reason", reason).Result(KV_BB_SUCCESS));
    WriteBenchLog(m_logFile, "board " + std::to_string(m_settings.index) + " unplugged (" + reason + ")");
}

// Call with m_mutex held. The first look that finds the device file gone does the whole unplug,
// and from then on the flag answers without looking at the file.
bool CBoardContext::Unplugged() {
    if (!m_unplugged && !m_device.Present()) Unplug("removed");
    return m_unplugged;
}

// The lock moves into the returned CCall and is held until that object is destroyed. The mutex is
// not recursive, so a thread holding a CCall must not call Begin or Plugged.
CBoardContext::CCall CBoardContext::Begin() {
    std::unique_lock lock(m_mutex);
    const CWireClock::Clock::time_point now = m_clock.BeginCall();
    // Under Timing=wire the device file is looked at once per LEAD of the
    // clock, not at every transfer of a Program: a removal counts from the
    // call after that.
    bool gone = m_unplugged;
    if (!gone && (!m_wireTiming || now - m_deviceSeen >= CWireClock::LEAD)) {
        gone = Unplugged();
        m_deviceSeen = now;
    }
    // Asked only while the board is live, so calls on an unplugged board do not reach the fault
    // plan's count.
    if (!gone && m_faults.UnplugsBeforeCall()) Unplug("fault");
    // Reads m_unplugged rather than gone, because the fault on the line above may have unplugged
    // the board just now.
    return CCall(std::move(lock), !m_unplugged);
}

bool CBoardContext::Plugged() {
    std::lock_guard lock(m_mutex);
    return !Unplugged();
}

// Takes no lock, since it reads only what Open has set. A failure to log is swallowed: this runs
// while another failure is being reported.
void CBoardContext::LogFailure(const std::string& line) noexcept {
    try {
        WriteBenchLog(m_logFile, "board " + std::to_string(m_settings.index) + ": " + line);
    } catch (...) {
    }
}

}  // namespace benchsim
