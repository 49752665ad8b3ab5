/*
 * Converts production records and their message lists to JSON text and back. The spool pair,
 * KVRecordSpoolText and KVRecordOfSpoolText, must agree on every key: the reader refuses a line
 * that lacks one, except for the serial. Text going out passes through KVJsonText, and text coming
 * in is parsed without exceptions, so malformed input shows up as a value that is neither array
 * nor object.
 */
#include "omniburn/records/RecordJson.h"

#include "omniburn/records/RecordListing.h"

// Parses the text that KVAppendJsonRecord writes instead of listing the fields again, so that both
// give the same object.
KVJson KVRecordJson(const ProductionRecord& r) {
    RecordRowTexts texts;
    std::string text;
    KVAppendJsonRecord(text, KVRecordRowOf(r, texts));
    return KVJson::parse(text);
}

std::string KVJsonText(const KVJson& value) {
    // An indent of -1 puts everything on one line, with line breaks inside strings escaped. Bytes
    // that are not valid UTF-8 are replaced; the default handler would throw on them, and a
    // plug-in's text could then stop a record from being written.
    return value.dump(-1, ' ', false, KVJson::error_handler_t::replace);
}

std::string KVRecordMessagesText(const std::vector<std::string>& messages) { return KVJsonText(KVJson(messages)); }

std::vector<std::string> KVRecordMessagesOf(const std::string& text) {
    std::vector<std::string> messages;
    // With exceptions off, a parse error gives a discarded value, for which is_array() is false.
    const KVJson parsed = KVJson::parse(text, nullptr, false);
    if (parsed.is_array()) {
        // Elements that are not strings are left out, and the others keep their order.
        for (const auto& m : parsed)
            if (m.is_string()) messages.push_back(m.get<std::string>());
    } else if (!text.empty()) {
        // Text that is not a JSON array is kept whole as a single message: "Chip full" comes back
        // as one entry. Empty text gives no messages.
        messages.push_back(text);
    }
    return messages;
}

// The row id and seq are not written, as they belong to the station's file. A field added here
// needs its counterpart in KVRecordOfSpoolText, with a default if lines without it must still be
// readable.
std::string KVRecordSpoolText(const ProductionRecord& r) {
    const KVJson line = {
        {"uid", r.uid},
        {"time", r.time},
        {"station", r.station},
        {"os_user", r.osUser},
        {"front_end", r.frontEnd},
        {"product", r.product},
        {"plugin_library", r.pluginLibrary},
        {"plugin_version", r.pluginVersion},
        {"board_index", r.boardIndex},
        {"board", r.board},
        {"chip_id", r.chipId},
        {"file_path", r.filePath},
        {"file_sha256", r.fileSha256},
        {"operation", r.operation},
        {"result", r.result},
        {"result_name", r.resultName},
        {"status", r.status},
        {"messages", r.messages},
        {"duration_ms", r.durationMs},
        {"state", KVRecordStateName(r.state)},
        {"lot", r.lot},
        {"work_order", r.workOrder},
        {"operator", r.operatorName},
        {"board_serial", r.boardSerial},
        {"simulated", r.simulated},
        {"pid", r.pid},
        {"process_start", r.processStart},
        {"serial", r.serial},
    };
    return KVJsonText(line);
}

bool KVRecordOfSpoolText(const std::string& text, ProductionRecord& r) {
    const KVJson line = KVJson::parse(text, nullptr, false);
    // Covers both text that does not parse and valid JSON of another kind, such as an array.
    if (!line.is_object()) return false;
    try {
        // Resets the fields the line does not carry, so id and seq come back as 0 whatever r held
        // before. From here on r is overwritten even when the function returns false, so callers
        // may use it only after true.
        r = ProductionRecord{};
        // at() throws when the key is missing and get() when the type does not fit; both end in
        // the handler below.
        r.uid = line.at("uid").get<std::string>();
        r.time = line.at("time").get<std::string>();
        r.station = line.at("station").get<std::string>();
        r.osUser = line.at("os_user").get<std::string>();
        r.frontEnd = line.at("front_end").get<std::string>();
        r.product = line.at("product").get<std::string>();
        r.pluginLibrary = line.at("plugin_library").get<std::string>();
        r.pluginVersion = line.at("plugin_version").get<std::string>();
        r.boardIndex = line.at("board_index").get<int>();
        r.board = line.at("board").get<std::string>();
        r.chipId = line.at("chip_id").get<std::string>();
        r.filePath = line.at("file_path").get<std::string>();
        r.fileSha256 = line.at("file_sha256").get<std::string>();
        r.operation = line.at("operation").get<std::string>();
        r.result = line.at("result").get<int>();
        r.resultName = line.at("result_name").get<std::string>();
        r.status = line.at("status").get<std::string>();
        r.messages = line.at("messages").get<std::vector<std::string>>();
        r.durationMs = line.at("duration_ms").get<int64_t>();
        // The state travels by name, and an unknown name refuses the whole line instead of falling
        // back to the default, Done.
        if (!KVRecordStateOf(line.at("state").get<std::string>(), r.state)) return false;
        r.lot = line.at("lot").get<std::string>();
        r.workOrder = line.at("work_order").get<std::string>();
        r.operatorName = line.at("operator").get<std::string>();
        r.boardSerial = line.at("board_serial").get<std::string>();
        r.simulated = line.at("simulated").get<int>();
        r.pid = line.at("pid").get<int64_t>();
        r.processStart = line.at("process_start").get<std::string>();
        // Lines an Omniburn without serials spooled have none.
        r.serial = line.value("serial", int64_t(-1));
    } catch (const KVJson::exception&) {
        // One missing or mistyped field refuses the line; the fields read before it stay in r.
        return false;
    }
    // The uid is what identifies the record, so a line whose uid is not 32 characters long is
    // refused even though every field was read.
    return r.uid.size() == 32;
}
