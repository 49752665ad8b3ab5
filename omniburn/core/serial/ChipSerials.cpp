/*
 * Decides whether a numbered product may be used, keeps the station supplied with serials and
 * builds the image that carries one of them. UseProduct must come first: it fills m_settings,
 * m_product and, for a line's pool, m_serverSetting, which the other methods read. Provide then
 * tops up the station's records file from the server, and MakeImage writes a given serial into
 * m_image. A failed reservation is kept in m_lastFailure and m_lastReached for NoneLeft, and also
 * in a lock file, where it makes later callers that still hold serials leave the server alone for
 * a while.
 */
#include "omniburn/core/serial/ChipSerials.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "omniburn/core/serial/SerialCodec.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/recordserver/PgSession.h"
#include "omniburn/recordserver/SerialBlocks.h"
#include "omniburn/recordserver/ServerSchema.h"
#include "omniburn/recordserver/ServerSetting.h"
#include "shared/common/TextConvert.h"

namespace {

// A station asks the server for a block of serials within this much time.
constexpr auto kServerTimeout = std::chrono::seconds(5);
// A station that holds serials still does not ask a server that just failed
// more often than this: each Program would wait for it.
constexpr time_t kRetryAheadSeconds = 30;

// The plug-in's error message, or the code's name when it gave none.
std::string PluginReason(IKVMemProgram* plugin, int result) {
    const char* message = plugin ? plugin->GetErrorMessage() : nullptr;
    if (message && *message) return message;
    return KVResultName(result);
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// One station's reservations at a time (a gang's members, the window and
// scripts), held while it lives; it also remembers why the server last
// failed, and when (its modification time).
class ReservationLock {
public:
    // flock belongs to the open file, and each lock opens the path anew, so two locks exclude each
    // other within one process as well as between processes. The call blocks until the holder's
    // descriptor is closed, which the system also does when a process ends.
    explicit ReservationLock(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd >= 0) flock(m_fd, LOCK_EX);
    }
    ~ReservationLock() {
        if (m_fd >= 0) close(m_fd);
    }
    ReservationLock(const ReservationLock&) = delete;
    ReservationLock& operator=(const ReservationLock&) = delete;

    // The last failure, when it is younger than `seconds`.
    bool RecentFailure(time_t seconds) const {
        struct stat info{};
        // Size zero means that no failure is noted; the file may exist only because the
        // constructor created it.
        if (m_fd < 0 || fstat(m_fd, &info) != 0 || info.st_size == 0) return false;
        return std::time(nullptr) - info.st_mtime < seconds;
    }
    // An empty `failure` leaves the file at size zero, which clears the note. Otherwise the write
    // sets the modification time from which RecentFailure measures.
    void Note(const std::string& failure) const {
        if (m_fd < 0 || ftruncate(m_fd, 0) != 0) return;
        if (!failure.empty() && pwrite(m_fd, failure.data(), failure.size(), 0) < 0) return;
    }

private:
    int m_fd;
};

}  // namespace

std::string ChipSerials::UseProduct(const std::wstring& productIniPath, const std::string& product,
                                    const std::wstring& workspaceFolder, IKVMemProgram* plugin,
                                    IKVMemPerChipModule* module) {
    // The previous product is cleared first and m_settings is assigned only after the last check,
    // so a refused product does not leave the old one's serials in force.
    Forget();
    const SerialSettingsRead read = KVReadSerialSettings(productIniPath);
    if (!read.error.empty()) return read.error;
    if (!read.settings.numbered) return "";
    const SerialSettings& s = read.settings;
    if (std::string outside = KVSerialOutsideMap(s, plugin ? plugin->GetMemoryMap() : nullptr); !outside.empty())
        return outside;
    const __SKVProgramInfo* info = plugin ? plugin->GetLibraryInfo() : nullptr;
    const std::string name = info && info->name ? info->name : "the plug-in";
    if (!module) return "[Serial]: " + name + " cannot give each chip data of its own (it has no per-chip module)";
    if (const int r = module->CanPatch(s.address, s.length); r != 0)
        return "[Serial]: " + name + " cannot take a serial at " + Hex(s.address) + "-" +
               Hex(uint64_t(s.address) + s.length - 1) + ": " + PluginReason(plugin, r);
    if (s.pool == SerialPool::Line) {
        m_serverSetting = KVRecordsServerSettingOf(workspaceFolder);
        if (!m_serverSetting)
            return "[Serial] Pool=line: the workspace names no records server (Server= in [Records] of Workspace.ini, "
                   "or OMNIBURN_RECORDS_SERVER)";
    }
    m_settings = s;
    m_product = product;
    return "";
}

void ChipSerials::Forget() {
    m_settings = SerialSettings{};
    m_product.clear();
    m_serverSetting.reset();
    // The address was parsed from the old setting; left in place, Server would go on using it for
    // the next product.
    m_server.reset();
    m_image.Forget();
}

SerialDraw ChipSerials::Draw() const {
    SerialDraw draw;
    draw.product = m_product;
    draw.line = m_settings.pool == SerialPool::Line;
    draw.first = static_cast<int64_t>(m_settings.first);
    draw.last = static_cast<int64_t>(m_settings.last);
    draw.step = static_cast<int64_t>(m_settings.step);
    return draw;
}

bool ChipSerials::Server(std::string& why) {
    // A parsed address is kept until Forget, an unusable one too, so later calls give the same
    // error without parsing again.
    if (!m_server && m_serverSetting) m_server = m_serverSetting->Parse();
    if (!m_server) {
        why = "no records server";
        return false;
    }
    if (!m_server->Usable()) {
        why = m_server->error;
        return false;
    }
    return true;
}

std::string ChipSerials::ServerError(const std::string& reason) const {
    return "records server " + (m_server ? m_server->shown : std::string()) + ": " + reason;
}

bool ChipSerials::Peek(RecordsStore& store, SerialsLeft& left, std::string& why) {
    if (!store.PeekSerials(Draw(), left)) {
        why = store.Error();
        return false;
    }
    return true;
}

bool ChipSerials::Provide(RecordsStore& store, const std::string& station, std::string& why) {
    if (!m_settings.numbered || m_settings.pool != SerialPool::Line) return true;
    // Half a block, but at least 1: a block of 100 gives 50, while a block of 1 gives 0 and is
    // raised to 1, so that an empty stock still leads to the server.
    const int64_t low = std::max<int64_t>(1, static_cast<int64_t>(m_settings.block / 2));
    SerialsLeft left;
    // This first look takes no lock, so while the stock is sufficient a Program neither waits for
    // other callers nor asks the server.
    if (!Peek(store, left, why)) return false;
    if (left.left >= low) return true;
    ReservationLock lock(store.Path() + ".serials");
    // Another process of this station may have reserved while this one waited.
    if (!Peek(store, left, why)) return false;
    if (left.left >= low) return true;
    // With serials in hand, a fresh failure is taken as still true and the server is skipped. With
    // none in hand the server is asked however recent the failure, as only a new block lets the
    // Program go on.
    if (left.left > 0 && lock.RecentFailure(kRetryAheadSeconds)) return true;
    std::string error;
    bool reached = false;
    if (Reserve(store, station, error, reached)) {
        lock.Note("");
        m_lastFailure.clear();
        return true;
    }
    lock.Note(error);
    m_lastFailure = error;
    m_lastReached = reached;
    if (left.left > 0) return true;  // it goes on within the block it holds
    why = NoneLeft();
    return false;
}

bool ChipSerials::Reserve(RecordsStore& store, const std::string& station, std::string& why, bool& reached) {
    reached = false;
    if (!Server(why)) return false;
    PgSession session;
    // With synchronous_commit on, PostgreSQL confirms a commit only once its log is flushed to
    // disk, so a server crash does not forget a block that this station already gives out.
    if (!session.Connect(m_server->conninfo, kServerTimeout) ||
        !session.Exec("SET synchronous_commit TO on", {}, kServerTimeout)) {
        why = ServerError(session.Error());
        return false;
    }
    const ServerSchema schema = KVPrepareServerSchema(session, true);
    if (schema.state != ServerSchemaState::Ready) {
        why = ServerError(schema.error);
        return false;
    }
    // Set only after both the connection and the schema are good, so NoneLeft says "cannot be
    // reached" for a failed schema check too, and "gives no more" for whatever fails from here on.
    reached = true;
    std::string owner;
    if (!store.StationOwner(owner)) {
        why = store.Error();
        return false;
    }
    // A block the server gave this file before, which the file never kept
    // (the process ended between the two commits), is this station's still.
    std::vector<ServerSerialBlock> owned;
    if (!KVServerSerialBlocks(session, m_product, owner, owned)) {
        why = ServerError(session.Error());
        return false;
    }
    auto keep = [&](const ServerSerialBlock& b) {
        SerialBlock block;
        block.product = b.product;
        block.first = b.first;
        block.last = b.last;
        block.step = b.step;
        block.server = m_server->shown;
        block.instance = schema.instance;
        block.serverId = b.id;
        block.reserved = b.reserved;
        return store.AddSerialBlock(block);
    };
    for (const ServerSerialBlock& b : owned)
        if (!keep(b)) {
            why = store.Error();
            return false;
        }
    // The blocks taken over may have filled the stock to half a block, and then no new one is
    // reserved. The threshold is Provide's: with 100 per block, 50 serials are enough.
    SerialsLeft left;
    if (!Peek(store, left, why)) return false;
    if (left.left >= std::max<int64_t>(1, static_cast<int64_t>(m_settings.block / 2))) return true;
    SerialBlockRequest request;
    request.product = m_product;
    request.first = static_cast<int64_t>(m_settings.first);
    request.last = static_cast<int64_t>(m_settings.last);
    request.step = static_cast<int64_t>(m_settings.step);
    request.size = static_cast<int64_t>(std::min<uint64_t>(m_settings.block, KV_SERIAL_MAX));
    request.station = station;
    request.owner = owner;
    ServerSerialBlock reserved;
    std::string error;
    if (!KVReserveSerialBlock(session, request, reserved, error)) {
        why = ServerError(error);
        return false;
    }
    if (!keep(reserved)) {
        // The server holds it for this file: the next reservation takes it over.
        why = store.Error();
        return false;
    }
    return true;
}

std::string ChipSerials::NoneLeft() const {
    if (m_settings.pool == SerialPool::Line) {
        if (m_lastFailure.empty()) return "no serials left in this station's block, and the line's server gave none";
        return std::string("no serials left in this station's block, and the line's server ") +
               (m_lastReached ? "gives no more: " : "cannot be reached: ") + m_lastFailure;
    }
    return "no serials left for product " + m_product + ": every serial of " + std::to_string(m_settings.first) + "-" +
           std::to_string(m_settings.last) + " is given";
}

bool ChipSerials::MakeImage(ProgramFile* loaded, uint64_t serial, IKVMemPerChipModule* module, IKVMemProgram* plugin,
                            std::string& why) {
    const SerialSettings& s = m_settings;
    // The order matters: first the copy, then the serial, then the seals, because the plug-in must
    // make them from an image that already holds the serial. After a false return the copy may
    // remain with only part of this done, so Image() is to be used only after true.
    if (!m_image.CopyOf(loaded, why)) return false;
    if (!m_image.Patch(s.address, KVSerialBytes(s, serial))) {
        why = KVSerialOutsideImage(s, loaded);
        return false;
    }
    __SKVImageSeal seals[KV_MP_MAX_IMAGE_SEALS] = {};
    const int count = module ? module->SealImage(m_image.File(), s.address, s.length, seals, KV_MP_MAX_IMAGE_SEALS)
                             : KV_BB_NOT_IMPLEMENTED;
    if (count < 0) {
        why = "the plug-in could not make the image's checksum anew for serial " + KVSerialText(s, serial) + ": " +
              PluginReason(plugin, count);
        return false;
    }
    const uint64_t fieldEnd = uint64_t(s.address) + s.length;
    for (int i = 0; i < std::min(count, int(KV_MP_MAX_IMAGE_SEALS)); ++i) {
        const __SKVImageSeal& seal = seals[i];
        const uint64_t end = uint64_t(seal.address) + seal.length;
        // Ends are exclusive. For a serial of 4 bytes at 0x100, fieldEnd is 0x104: a seal at 0x104
        // only adjoins it and passes, while 2 bytes at 0x102 overlap and would overwrite the
        // serial.
        const bool overlaps = seal.address < fieldEnd && end > s.address;
        // The length is tested before Patch because it bounds the read of seal.bytes there.
        if (seal.length < 1 || seal.length > sizeof seal.bytes || overlaps ||
            !m_image.Patch(seal.address, std::vector<uint8_t>(seal.bytes, seal.bytes + seal.length))) {
            why = "the plug-in's checksum at " + Hex(seal.address) + " (" + std::to_string(seal.length) +
                  " bytes) does not fit the image beside the serial";
            return false;
        }
    }
    return true;
}

bool ChipSerials::Given(RecordsStore& store, uint64_t serial, bool& given, std::string& why) {
    if (!store.SerialGiven(m_product, static_cast<int64_t>(serial), given)) {
        why = store.Error();
        return false;
    }
    // A serial found in the station's records settles the answer. Otherwise a line's pool needs
    // the server too, since another station may have given the serial, and `given` then holds the
    // server's answer.
    if (given || m_settings.pool != SerialPool::Line) return true;
    if (!Server(why)) return false;
    PgSession session;
    if (!session.Connect(m_server->conninfo, kServerTimeout) ||
        !KVServerSerialGiven(session, m_product, static_cast<int64_t>(serial), given)) {
        why = ServerError(session.Error());
        return false;
    }
    return true;
}
