// The dry run of Program: every check Program makes before its first write.
#include <cstring>

#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/ImagePlan.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/OperationRunner.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"

namespace {

std::wstring Range(uint32_t start, uint32_t length) { return KVToWide(KVAddressRangeText(start, length)); }

}  // namespace

// Runs the checks in turn: the blocks against the memory map, the serial, then a blank check where
// the plug-in offers one. A block outside the map or a refused serial returns at once, so the chip
// is not asked for a blank check in vain.
OperatorStatus OperationRunner::RunDryRun() {
    const PluginLoader& plugin = m_catalogue.Plugin();
    // One step of weight 1 in a total of 1: a plug-in's fraction is the whole bar, so 0.5 gives (1
    // * 0.5 + 0) / 1 * 100 = 50.
    m_progress.Set(1, 0, 1);
    const __SKVMemoryMapEntry* map = plugin.Program()->GetMemoryMap();
    const ImagePlan plan = KVPlanImage(m_image.Blocks().data(), m_image.Blocks().size(), map);
    m_recorder.Outcome().plan = plan.writes;
    int result = 0;
    if (!map) {
        // A missing map only warns and the run goes on to the serial and the blank check;
        // plan.Fits() is asked only when there is a map.
        m_view.ShowMessage(L"The plug-in gives no memory map: the file's blocks are not checked against the chip.",
                           MessageIcon::Warning);
    } else if (!plan.Fits()) {
        // The host's own finding: shown after the status line, as a plug-in's failure text is.
        const __SKVProgramBlock& block = m_image.Blocks()[plan.outsideBlock];
        m_lastResult = KV_PF_OUT_OF_MEM_RANGE;
        OperatorStatus status{KVFill(L"Dry run failed (%s)", {KVToWide(KVResultName(KV_PF_OUT_OF_MEM_RANGE))}),
                              KV_STATUS_RED, L"Dry Run"};
        // The name is read no further than its array, so it needs no closing zero.
        status.explanation = L"Block " + std::to_wstring(plan.outsideBlock) + L" \"" +
                             KVToWide(std::string(block.name, strnlen(block.name, sizeof block.name))) + L"\" " +
                             Range(block.start, block.length) + L" does not fit the chip: " +
                             Range(plan.outsideStart, plan.outsideLength) + L" is in no region of its memory map.";
        status.icon = MessageIcon::Error;
        return status;
    }
    // A value is a refusal that ends the run; an empty optional means go on. The call also puts
    // the expected serial in the outcome, which the text below reads.
    if (std::optional<OperatorStatus> refused = PlanSerial()) return *refused;
    // Needs both the capability bit and the module; without either the blank check is skipped and
    // result stays 0.
    const bool blankCheck = (plugin.Capabilities() & KV_MP_CAP_BLANK_CHECK) && plugin.ProgramModule();
    if (result == 0 && blankCheck) result = plugin.ProgramModule()->BlankCheck();
    m_lastResult = result;
    OperatorStatus status = StatusOf(L"Dry Run", result, L"Dry run successfully", L"Dry run failed (%s)");
    const OperationOutcome& outcome = m_recorder.Outcome();
    if (m_serials.Numbered()) {
        const SerialSettings& s = m_serials.Settings();
        std::wstring line = outcome.serial >= 0
                                ? L"Serial " + KVToWide(outcome.serialText) + L" would go to " +
                                      Range(s.address, s.length) + L" (none is taken by a dry run)"
                                : L"The serial would be the first of a block the line's records server reserves "
                                  L"for this station (none is taken by a dry run)";
        // The serial's line goes on top and a failure's own text stays below it; likewise the icon
        // changes only if none was set, so an error keeps its own.
        status.explanation = status.explanation.empty() ? line : line + L"\r\n" + status.explanation;
        if (status.icon == MessageIcon::None) status.icon = MessageIcon::Information;
    }
    return status;
}
