#include "omniburn/records/RecordJson.h"

namespace {

KVJson TextOrNull(const std::string& text) { return text.empty() ? KVJson() : KVJson(text); }

}  // namespace

KVJson KVRecordJson(const ProductionRecord& r) {
    return KVJson{
        {"id", r.id},
        {"uid", r.uid},
        {"time", r.time},
        {"station", r.station},
        {"os_user", r.osUser},
        {"front_end", r.frontEnd},
        {"product", TextOrNull(r.product)},
        {"plugin_library", TextOrNull(r.pluginLibrary)},
        {"plugin_version", TextOrNull(r.pluginVersion)},
        {"board_index", r.boardIndex >= 0 ? KVJson(r.boardIndex) : KVJson()},
        {"board", TextOrNull(r.board)},
        {"chip_id", TextOrNull(r.chipId)},
        {"file_path", TextOrNull(r.filePath)},
        {"file_sha256", TextOrNull(r.fileSha256)},
        {"operation", r.operation},
        {"result", r.result},
        {"result_name", r.resultName},
        {"status", r.status},
        {"messages", r.messages},
        {"duration_ms", r.durationMs},
    };
}

std::string KVJsonText(const KVJson& value) {
    return value.dump(-1, ' ', false, KVJson::error_handler_t::replace);
}

std::string KVRecordMessagesText(const std::vector<std::string>& messages) { return KVJsonText(KVJson(messages)); }

std::vector<std::string> KVRecordMessagesOf(const std::string& text) {
    std::vector<std::string> messages;
    const KVJson parsed = KVJson::parse(text, nullptr, false);
    if (parsed.is_array()) {
        for (const auto& m : parsed)
            if (m.is_string()) messages.push_back(m.get<std::string>());
    } else if (!text.empty()) {
        messages.push_back(text);
    }
    return messages;
}
