// The dry run of Program: every check Program makes before its first write.
#include "omniburn/core/image/ImagePlan.h"
#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/TextConvert.h"

namespace {

std::wstring Range(uint32_t start, uint32_t length) { return KVToWide(KVAddressRangeText(start, length)); }

}  // namespace

std::optional<ProgrammingHost::Status> ProgrammingHost::RunDryRun() {
    SetCounters(1, 0, 1);
    const __SKVMemoryMapEntry* map = m_plugin.Program()->GetMemoryMap();
    const ImagePlan plan = KVPlanImage(m_blocks, map);
    m_outcome.plan = plan.writes;
    int result = 0;
    if (!map) {
        m_view.ShowMessage(L"The plug-in gives no memory map: the file's blocks are not checked against the chip.",
                           MessageIcon::Warning);
    } else if (!plan.Fits()) {
        // The host's own finding: shown after the status line, as a plug-in's failure text is.
        const PlannedWrite& block = plan.writes[plan.outsideBlock];
        m_lastResult = KV_PF_OUT_OF_MEM_RANGE;
        Status status{KVFill(L"Dry run failed (%s)", {KVToWide(KVResultName(KV_PF_OUT_OF_MEM_RANGE))}), KV_STATUS_RED,
                      L"Dry Run"};
        status.explanation = L"Block " + std::to_wstring(block.block) + L" \"" + KVToWide(block.name) + L"\" " +
                             Range(block.start, block.length) + L" does not fit the chip: " +
                             Range(plan.outsideStart, plan.outsideLength) + L" is in no region of its memory map.";
        status.icon = MessageIcon::Error;
        return status;
    }
    const bool blankCheck = (m_plugin.Capabilities() & KV_MP_CAP_BLANK_CHECK) && m_plugin.ProgramModule();
    if (result == 0 && blankCheck) result = m_plugin.ProgramModule()->BlankCheck();
    m_lastResult = result;
    return Outcome(L"Dry Run", result, L"Dry run successfully", L"Dry run failed (%s)");
}
