/*
 * Loads a program file's summary and reports its format, chip ID, mask and blocks, without
 * touching a board. Text lines go through the view, while the block list, which can be long, is
 * written through a StdoutBuffer. With --json the blocks are not built as a JSON value: RunInfo
 * leaves a function in the output's streamed field, and it runs later, when the object is written.
 */
#include "omniburn/cli/InfoCommand.h"

#include <memory>

#include "omniburn/cli/CliView.h"
#include "omniburn/cli/StdoutBuffer.h"
#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/image/ProgramFileSummary.h"
#include "omniburn/core/runner/ChipIdCheck.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"
#include "shared/common/VisibleText.h"

namespace {

// Joins runs of set bytes into ranges: with bytes 0, 1, 2 and 5 set the text is "0-2, 5". The mask
// must have 256 entries; any nonzero value counts as set.
std::string MaskText(const uint8_t* mask) {
    std::string text;
    for (int i = 0; i < 256; ++i) {
        if (!mask[i]) continue;
        int last = i;
        while (last + 1 < 256 && mask[last + 1]) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(i);
        if (last > i) text += "-" + std::to_string(last);
        i = last;
    }
    return text.empty() ? "none" : text;
}

void Decimal(std::string& out, uint64_t value) {
    // Twenty digits are enough for the largest 64-bit value. They are produced last digit first
    // and copied out in reverse; the do loop makes 0 come out as "0".
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) out += digits[--n];
}

// "0x" and eight upper-case digits.
void Hex32(std::string& out, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "0x";
    // Takes four bits at a time from the top, so leading zeros are kept: 31 gives "0x0000001F".
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
}

// "Block 3: name "boot" start 0x00000100 length 0x00000010 (16)", a line per block.
void ListBlocks(const KVProgramFileSummary& summary, StdoutBuffer& buffer) {
    std::string& out = buffer.Text();
    for (size_t i = 0; i < summary.blocks.size(); ++i) {
        const KVBlockSpan& block = summary.blocks[i];
        out += "Block ";
        Decimal(out, i);
        out += ": name \"";
        // A file whose summary carries no names still gets an empty name in quotes, which keeps
        // the lines in one shape.
        if (!summary.names.empty()) out += KVVisibleText(summary.Name(i), "\"");
        out += "\" start ";
        Hex32(out, block.start);
        out += " length ";
        Hex32(out, block.length);
        out += " (";
        Decimal(out, block.length);
        out += ")\n";
        buffer.Gathered();
    }
}

// The blocks as --json gives them: [{"name":"","start":256,"length":16},...].
void BlocksJson(const KVProgramFileSummary& summary, StdoutBuffer& buffer) {
    std::string& out = buffer.Text();
    out += '[';
    for (size_t i = 0; i < summary.blocks.size(); ++i) {
        const std::string name = summary.Name(i);
        out += i ? ",{\"name\":" : "{\"name\":";
        // An empty name is written directly, sparing a JSON value per block; other names go
        // through KVJsonText for their escapes.
        out += name.empty() ? std::string("\"\"") : KVJsonText(KVJson(name));
        out += ",\"start\":";
        Decimal(out, summary.blocks[i].start);
        out += ",\"length\":";
        Decimal(out, summary.blocks[i].length);
        out += '}';
        buffer.Gathered();
    }
    out += ']';
}

}  // namespace

CommandOutput RunInfo(const CliOptions& options, CliView& view) {
    std::wstring workspace;
    if (!KVCliWorkspace(options, view, workspace)) return KVExitWith(CLI_EXIT_USAGE);
    // Shared, because the function stored in output.streamed uses the summary after RunInfo has
    // returned.
    auto summary = std::make_shared<KVProgramFileSummary>();
    const int result = KVSummarizeProgramFile(options.file, *summary);
    CommandOutput output;
    output.result = result;
    if (result != 0) {
        // As the window's Load says it: the status line, and the box with the reason.
        view.ShowMessage(KVWithProgramFileProblem(L"Load file failed"), MessageIcon::Error);
        output.status = KVNamingTheFile(KVToNarrow(KVFill(L"Load file failed (%s)", {KVToWide(PF_ResultName(result))})),
                                        options.file);
        output.exitClass = CLI_EXIT_FILE;
        view.PrintLine(output.status);
        return output;
    }
    const std::string format = KVProgramFileFormatName(KVProgramFileFormat(options.file));
    const std::string id = KVFileIdText(summary->idInfo);
    view.PrintLine("Format: " + format);
    view.PrintLine("Chip ID: " + KVVisibleText(id));
    // idInfo holds 256 ID bytes followed by 256 mask bytes, so mask entry i is at 256 + i.
    view.PrintLine("ID mask: " + MaskText(summary->idInfo + 256));
    view.PrintLine("Blocks: " + std::to_string(summary->blocks.size()));
    // With --json the blocks come from the streamed field instead, and a text list here would
    // break up the single JSON object.
    if (!view.Json()) {
        StdoutBuffer out;
        ListBlocks(*summary, out);
    }
    view.PrintLine("Modified: no");
    output.status = "Load file successfully";
    view.PrintLine(output.status);
    KVJson mask = KVJson::array();
    for (int i = 0; i < 256; ++i)
        if (summary->idInfo[256 + i]) mask.push_back(i);
    output.yield["format"] = format;
    output.yield["chip_id"] = KVToNarrow(KVToWide(id));
    output.yield["mask"] = mask;
    output.yield["file_sha256"] = summary->sha256;
    output.yield["modified"] = false;
    output.streamed = StreamedJson{"blocks", [summary](StdoutBuffer& out) { BlocksJson(*summary, out); }};
    return output;
}
