/*
 * Shows which serials of a product are used and which are left, from the workspace's records file,
 * or with --server the blocks reserved on the records server. For the file, a product's uses are
 * sorted by outcome into Ranges, while a tally of all of them gives the highest serial taken,
 * after which the free ones begin. The product file supplies the pool and the step; without it the
 * used serials are still shown, but none are reckoned as free. Results go out as text lines and,
 * alongside, into the yield.
 */
#include "omniburn/cli/SerialsCommand.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "omniburn/cli/CliView.h"
#include "omniburn/core/recorder/RecordsFile.h"
#include "omniburn/core/serial/SerialSettings.h"
#include "omniburn/recordserver/PgSession.h"
#include "omniburn/recordserver/SerialBlocks.h"
#include "omniburn/recordserver/ServerSchema.h"
#include "omniburn/recordserver/ServerSetting.h"
#include "omniburn/records/RecordsStore.h"
#include "shared/common/TextConvert.h"

namespace {

// Serials first to last by step, as ranges of serials that follow one another.
struct Ranges {
    // First and last serial of a range, both included. The step is not kept, so a pair 10-20 may
    // stand for 10, 15 and 20.
    std::vector<std::pair<int64_t, int64_t>> list;
    // Counts serials, not ranges.
    int64_t count = 0;

    void Add(int64_t serial, int64_t step) {
        // With step 1 the serials 1, 2, 3, 5 become 1-3 and 5, provided they come in rising order;
        // one that repeats or comes late opens a range of its own and is still counted. The first
        // comparison ensures that adding the step cannot overflow.
        if (!list.empty() && list.back().second <= serial - step && list.back().second + step == serial)
            list.back().second = serial;
        else
            list.emplace_back(serial, serial);
        ++count;
    }
    void AddRange(int64_t first, int64_t last, int64_t step) {
        if (first > last) return;
        list.emplace_back(first, last);
        // The last serial need not lie on the step: 10 to 22 by 5 holds 10, 15 and 20, as 12 / 5 +
        // 1 is 3. The step must not be 0.
        count += (last - first) / step + 1;
    }
    // The highest serial of these within [first, last]; -1 when none is.
    int64_t HighestIn(int64_t first, int64_t last) const {
        // Serials are not negative, so -1 can stand for none; callers test for a value below 0.
        int64_t highest = -1;
        for (const auto& [a, b] : list)
            if (a <= last && b >= first) highest = std::max(highest, std::min(b, last));
        return highest;
    }
    std::string Text() const {
        std::string text;
        for (const auto& [a, b] : list) {
            if (!text.empty()) text += ", ";
            text += std::to_string(a);
            if (b != a) text += "-" + std::to_string(b);
        }
        return text.empty() ? "-" : text;
    }
    KVJson Json() const {
        KVJson array = KVJson::array();
        // A single serial is a pair as well, [5,5], so that a reader of the JSON meets one shape.
        for (const auto& [a, b] : list) array.push_back({a, b});
        return array;
    }
};

// The products to show: the one asked for, else every one with [Serial] in
// the product list and every one the records numbered.
std::vector<std::string> Products(const std::wstring& workspace, const std::string& only, RecordsStore* store) {
    // A product asked for by name is shown even when neither the product list nor the records know
    // it.
    if (!only.empty()) return {only};
    // The set merges both sources: a product found in each is shown once, and the names come out
    // sorted.
    std::set<std::string> names;
    // With an error code a ProductList that cannot be opened gives no entries instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KVToNarrow(workspace) + "/ProductList", error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".ini") continue;
        if (KVReadSerialSettings(KVToWide(path.string())).settings.numbered) names.insert(path.stem().string());
    }
    std::vector<std::string> numbered;
    // Brings in products whose file is gone or no longer has the section but whose serials are in
    // the records.
    if (store && store->NumberedProducts(numbered)) names.insert(numbered.begin(), numbered.end());
    return {names.begin(), names.end()};
}

CommandOutput Failed(CliView& view, CommandOutput output, int exitClass, const std::string& reason) {
    view.Note(reason);
    output.status = reason;
    output.exitClass = exitClass;
    return output;
}

CommandOutput ServerBlocks(const ServerAddress& server, const std::string& product, CliView& view) {
    CommandOutput output;
    PgSession session;
    if (!KVConnectRecordsServer(server, session, view, output)) return output;
    const ServerSchema schema = KVPrepareServerSchema(session, false);
    std::vector<ServerSerialBlock> blocks;
    // A missing schema is no failure: the code goes on with no blocks and prints the header alone.
    if (schema.state == ServerSchemaState::Missing) {
        view.Note("no blocks yet: records server " + server.shown + ": " + schema.error);
    } else if (schema.state != ServerSchemaState::Ready) {
        return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + schema.error);
    } else if (!KVServerSerialBlocks(session, product, "", blocks)) {
        return Failed(view, output, CLI_EXIT_RECORDS, "records server " + server.shown + ": " + session.Error());
    }
    output.yield["blocks"] = KVJson::array();
    // The headings are the first row, so they count towards the widths. The widths are indexed by
    // column, so a row must not have more cells than this one.
    std::vector<std::vector<std::string>> cells{{"PRODUCT", "FIRST", "LAST", "STEP", "STATION", "STATION FILE", "RESERVED (UTC)"}};
    for (const ServerSerialBlock& b : blocks) {
        output.yield["blocks"].push_back({{"product", b.product}, {"first", b.first}, {"last", b.last}, {"step", b.step},
                                          {"station", b.station}, {"owner", b.owner}, {"reserved", b.reserved}});
        cells.push_back({b.product, std::to_string(b.first), std::to_string(b.last), std::to_string(b.step),
                         b.station, b.owner, b.reserved});
    }
    std::vector<size_t> widths(cells.front().size(), 0);
    for (const auto& row : cells)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : cells) {
        std::string line;
        // Two spaces part the columns, and the last cell gets no padding: under PRODUCT, 7 wide, a
        // name of 2 characters is followed by 7 - 2 + 2 spaces.
        for (size_t i = 0; i < row.size(); ++i)
            line += row[i] + (i + 1 < row.size() ? std::string(widths[i] - row[i].size() + 2, ' ') : "");
        view.PrintLine(line);
    }
    return output;
}

}  // namespace

CommandOutput RunRecordsSerials(const CliOptions& options, const RecordsOptions& records, CliView& view) {
    std::wstring workspace;
    if (!KVCliWorkspace(options, view, workspace)) return KVExitWith(CLI_EXIT_USAGE);
    if (records.server) {
        const std::optional<ServerAddress> server = KVRecordsServerOf(workspace);
        if (!server) {
            view.Note("records serials --server: no records server is set: give [Records] Server=postgresql://... in " +
                      KVToNarrow(workspace) + "/" + KV_WORKSPACE_SETTINGS_FILE + ", or OMNIBURN_RECORDS_SERVER");
            return KVExitWith(CLI_EXIT_USAGE);
        }
        return ServerBlocks(*server, records.product, view);
    }
    CommandOutput output;
    const std::string file = KVRecordsFilePath(workspace);
    output.yield["records_file"] = file;
    RecordsStore store;
    // Opened without creating it. With no file the store stays closed, no serial counts as taken,
    // and a station's whole pool shows as free.
    if (!store.Open(file, false)) {
        if (store.Failure() != RecordsFailure::Missing) return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
        view.Note("no records yet: " + store.Error());
    }
    output.yield["serials"] = KVJson::array();
    for (const std::string& product : Products(workspace, records.product, store.IsOpen() ? &store : nullptr)) {
        const SerialSettingsRead read =
            KVReadSerialSettings(workspace + L"/ProductList/" + KVToWide(product) + L".ini");
        const SerialSettings& s = read.settings;
        const bool known = read.error.empty() && s.numbered;
        // Without settings the step is unknown; 1 joins just those serials that directly follow
        // one another.
        const int64_t step = known ? static_cast<int64_t>(s.step) : 1;
        Ranges given, failed, interrupted, running, taken;
        if (store.IsOpen() && !store.SerialUses(product, [&](const SerialUse& u) {
                // The state decides first, and the result counts only for a record that is neither
                // running nor interrupted. Each use also goes into `taken`, since a failed or
                // interrupted one uses up its serial too.
                Ranges& into = u.state == RecordState::Running       ? running
                               : u.state == RecordState::Interrupted ? interrupted
                               : u.result == 0                       ? given
                                                                     : failed;
                into.Add(u.serial, step);
                taken.Add(u.serial, step);
            }))
            return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
        // Free: after the highest taken of the range (a station's pool), or of each block held (a line's).
        Ranges free;
        std::vector<SerialBlock> blocks;
        if (known && s.pool == SerialPool::Line) {
            if (store.IsOpen() && !store.SerialBlocks(product, blocks))
                return Failed(view, output, CLI_EXIT_RECORDS, store.Error());
            // In a block 100-199 by 1 with 149 as the highest taken, 150-199 is free; gaps below
            // 149 are not. With 199 taken nothing is left. The block's own step counts here, not
            // the one in the product file.
            for (const SerialBlock& b : blocks) {
                const int64_t highest = taken.HighestIn(b.first, b.last);
                if (highest < 0) free.AddRange(b.first, b.last, b.step);
                else if (highest <= b.last - b.step) free.AddRange(highest + b.step, b.last, b.step);
            }
        } else if (known) {
            const int64_t first = static_cast<int64_t>(s.first), last = static_cast<int64_t>(s.last);
            // The same reckoning over the whole pool: for 0-100 by 10 with 40 as the highest
            // taken, 50-100 is free, which is 6 serials.
            const int64_t highest = taken.HighestIn(first, last);
            if (highest < 0) free.AddRange(first, last, step);
            else if (highest <= last - step) free.AddRange(highest + step, last, step);
        }
        KVJson entry = {{"product", product}};
        std::string head = product;
        if (known) {
            entry["pool"] = KVSerialPoolName(s.pool);
            entry["first"] = s.first;
            entry["last"] = s.last;
            entry["step"] = s.step;
            head += "  " + std::string(KVSerialPoolName(s.pool)) + " pool " + std::to_string(s.first) + "-" +
                    std::to_string(s.last) + (s.step != 1 ? " step " + std::to_string(s.step) : "");
            if (s.pool == SerialPool::Line) {
                entry["block"] = s.block;
                head += ", blocks of " + std::to_string(s.block) + ", " + std::to_string(blocks.size()) + " held here";
            }
        } else {
            // Either the file has no numbering, or it could not be read as settings; the heading
            // says which, and the used serials follow all the same.
            head += read.error.empty() ? "  (no [Serial] in its product file now)" : "  (" + read.error + ")";
        }
        view.PrintLine(head);
        for (auto [name, ranges] : {std::pair{"given", &given}, {"failed", &failed}, {"interrupted", &interrupted},
                                    {"running", &running}, {"free", &free}}) {
            entry[name] = ranges->Json();
            entry[std::string(name) + "_count"] = ranges->count;
            // Without known settings there is no range to be free in, so the text leaves the line
            // out; the JSON still has the key, with an empty list and 0.
            if (std::string(name) == "free" && !known) continue;
            std::string line = "  " + std::string(name);
            // The longest name, "interrupted", takes 13 characters with its indent, so 15 leaves
            // two spaces before the ranges.
            line.resize(15, ' ');
            view.PrintLine(line + ranges->Text() + " (" + std::to_string(ranges->count) + ")");
        }
        output.yield["serials"].push_back(std::move(entry));
    }
    return output;
}
