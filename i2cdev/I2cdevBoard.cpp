/*
 * Turns a board's settings into a connected bridge board and hands out its modules. FindAdapter
 * resolves the settings to a bus number, and both the listing (DescribeBoard) and Connect build on
 * its answer, where bus -1 means there is nothing to connect to. Connect then opens the node,
 * requests the pins and adds the single-wire module if a pin is set for it. The modules share one
 * CBoardState, whose lock each getter takes before it asks whether the adapter has gone.
 */
#include "i2cdev/I2cdevBoard.h"

#include <new>

#include "i2cdev/AdapterDirectory.h"
#include "shared/common/PackedVersion.h"

namespace i2cdev {
namespace {

constexpr uint32_t kBoardType = 1027;
const char kConsumer[] = "omniburn";

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// A settings problem ends the search at once, and a bus given by node wins over an adapter name.
// Every failure leaves bus at -1 with the reason in problem.
SBoardAdapter FindAdapter(const SBoardSettings& settings) {
    SBoardAdapter found;
    if (!settings.problem.empty()) {
        found.problem = settings.problem;
        return found;
    }
    if (!settings.bus.empty()) {
        found.node = settings.bus;
        ParseBusNode(settings.bus, found.bus);
        if (!AdapterName(found.bus, found.name)) {
            found.problem = "there is no I2C adapter i2c-" + std::to_string(found.bus) + " (" + settings.bus +
                            "): is it plugged in?";
            // Only the number is taken back: node stays filled, so DescribeBoard can still show
            // the path that was asked for.
            found.bus = -1;
        }
        return found;
    }
    std::string present;
    // The walk goes on after a match to catch a second adapter of the same name. With i2c-1 and
    // i2c-4 named alike, the second match finds bus already 1, so the result is a problem naming
    // both instead of a silent pick. The names gathered in present serve the message when nothing
    // matches.
    for (const SAdapter& adapter : ListAdapters()) {
        present += (present.empty() ? "" : ", ") + Quoted(adapter.name) + " (i2c-" + std::to_string(adapter.bus) + ")";
        if (adapter.name != settings.adapter) continue;
        if (found.bus >= 0) {
            found.problem = "two adapters are named " + Quoted(settings.adapter) + ": i2c-" + std::to_string(found.bus) +
                            " and i2c-" + std::to_string(adapter.bus) + "; name one with Bus=";
            found.bus = -1;
            return found;
        }
        found.bus = adapter.bus;
        found.name = adapter.name;
        found.node = "/dev/i2c-" + std::to_string(adapter.bus);
    }
    if (found.bus < 0)
        found.problem = "no I2C adapter is named " + Quoted(settings.adapter) +
                        (present.empty() ? "; the kernel knows none" : "; present: " + present);
    return found;
}

SKVBoardDescription DescribeBoard(const SBoardSettings& settings, const SBoardAdapter& adapter) {
    SKVBoardDescription board;
    std::string& description = board.description;
    if (adapter.bus >= 0)
        description = adapter.name + " (i2c-" + std::to_string(adapter.bus) + ")";
    else if (!settings.problem.empty())
        description = "not usable: " + settings.problem;  // a wrong setting is no adapter that is away
    else
        description = (settings.adapter.empty() ? settings.bus : Quoted(settings.adapter)) + ", not present";
    board.boardName = "Linux I2C Adapter";
    board.libraryName = "I2cdev";
    board.versionText = KVVersionText(KVPackVersion(OMNIBURN_FILE_VERSION));
    // The path falls back from the resolved node to the configured bus, then to the adapter name,
    // so a board that is away still has something to show.
    board.devicePath = !adapter.node.empty() ? adapter.node
                       : !settings.bus.empty() ? settings.bus
                                               : "i2c adapter " + Quoted(settings.adapter);
    board.index = settings.index;
    board.boardType = kBoardType;
    return board;
}

// The modules keep references to m_state, m_adapter and m_pins, so those members must stay
// declared before them: they are then built first and destroyed last.
CI2cdevBoard::CI2cdevBoard(const SBoardAdapter& adapter, const SSettings& config, unsigned kHz)
    : m_state(adapter.node, config.logFile), m_i2c(m_state, m_adapter, kHz), m_gpio(m_state, m_pins) {}

std::unique_ptr<CI2cdevBoard> CI2cdevBoard::Connect(const SSettings& config, int index, std::string& error) {
    const SBoardSettings settings = ReadBoardSettings(config, index);
    const SBoardAdapter adapter = FindAdapter(settings);
    if (adapter.bus < 0) {
        error = adapter.problem;
        return nullptr;
    }
    // The kernel's word on the frequency wins over the settings'.
    const unsigned told = AdapterFrequencyKHz(adapter.bus);
    // If the kernel tells 100 and the settings say 400, the board gets 100 and the difference is
    // logged; if it tells 0, the board gets 400. With both 0 the I2C module treats the frequency
    // as unknown.
    std::unique_ptr<CI2cdevBoard> board(new CI2cdevBoard(adapter, config, told ? told : settings.frequencyKHz));
    if (told && settings.frequencyKHz && told != settings.frequencyKHz)
        board->m_state.Log(adapter.node + ": Frequency=" + std::to_string(settings.frequencyKHz) +
                           " is not the " + std::to_string(told) + " kHz the kernel gives the bus; using " +
                           std::to_string(told) + " kHz");
    // The adapter comes before the pins, so a bus that another connection has locked is refused
    // without requesting a GPIO line. Either early return destroys the half-built board, and its
    // destructor gives back what was taken.
    if (!board->m_adapter.Open(adapter.node, error)) return nullptr;
    if (!board->m_pins.Open(settings, kConsumer, error)) return nullptr;
    if (settings.wirePin >= 0)
        board->m_singleWire = std::make_unique<CI2cdevSingleWireModule>(board->m_state, board->m_pins, settings.wirePin);
    board->SetInfo(KVNewBridgeInfo(DescribeBoard(settings, adapter)));
    // A board without its info is never handed out; ConnectBridgeBoard catches the exception and
    // answers null.
    if (!board->Info()) throw std::bad_alloc();
    return board;
}

// The lines are the host's: they are released also when the adapter has
// gone, so that no line keeps a chip's supply switched on.
CI2cdevBoard::~CI2cdevBoard() {
    {
        const auto lock = m_state.Lock();
        m_pins.ReleaseAll();
    }
}

IKVI2CModule* CI2cdevBoard::OnGetI2CModule() {
    const auto lock = m_state.Lock();
    return m_state.Gone() ? nullptr : &m_i2c;
}

// A board whose settings map no pins has no GPIO module at all, rather than one with zero pins.
IKVGPIOModule* CI2cdevBoard::OnGetGPIOModule() {
    const auto lock = m_state.Lock();
    return m_state.Gone() || m_pins.Empty() ? nullptr : &m_gpio;
}

IKVExtendedModule* CI2cdevBoard::OnGetExtendedModule(const char* name) {
    const auto lock = m_state.Lock();
    if (m_state.Gone() || !m_singleWire) return nullptr;
    return m_singleWire->IsModule(name) ? m_singleWire.get() : nullptr;
}

// The current version is stored even when the adapter has gone or required is null. Otherwise the
// answer is 1 or 0: a required 257 gives 1, 258 gives 0.
int CI2cdevBoard::OnFirmwareCheck(unsigned int* required, unsigned int* current) {
    const auto lock = m_state.Lock();
    if (current) *current = FIRMWARE;
    if (m_state.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    if (!required) return KV_BB_BAD_PARAMETER;
    return *required <= FIRMWARE ? 1 : 0;
}

}  // namespace i2cdev
