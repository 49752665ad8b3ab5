// Program, Verify and Dry Run of a numbered product: each chip its own serial.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/ImagePlan.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/OperationRunner.h"
#include "omniburn/core/serial/SerialCodec.h"
#include "omniburn/records/RecordsStore.h"
#include "shared/common/TextConvert.h"

namespace {

// Lower-case hexadecimal pairs with a space between: the bytes 0x0a and 0xff give "0a ff", and no
// bytes give an empty text.
std::string BytesText(const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// The serial's line at the head of the operation's box.
void Lead(OperatorStatus& status, const std::string& serial) {
    const std::wstring line = L"Serial " + KVToWide(serial);
    status.explanation = status.explanation.empty() ? line : line + L"\r\n" + status.explanation;
    // A failure's icon is kept; only a status without one becomes information.
    if (status.icon == MessageIcon::None) status.icon = MessageIcon::Information;
}

}  // namespace

// Previews the next serial and how many are left without taking one; empty for a product without
// serials. A file that cannot be read is reported in why. With no file yet, a station's pool is
// worked out from its settings, its count capped at INT64_MAX because the number left is signed.
std::optional<NextSerial> OperationRunner::PeekNextSerial() const {
    if (!m_serials.Numbered()) return std::nullopt;
    const SerialSettings& settings = m_serials.Settings();
    NextSerial next;
    next.line = settings.pool == SerialPool::Line;
    RecordsStore store;
    SerialsLeft left;
    // The false keeps a mere look from creating the records file.
    if (store.Open(m_recorder.RecordsFile(), false)) {
        if (!store.PeekSerials(m_serials.Draw(), left)) next.why = store.Error();
    } else if (store.Failure() == RecordsFailure::Missing) {
        // No records yet: a station's pool starts at its first serial, a line's with its first block.
        if (!next.line)
            left = {static_cast<int64_t>(settings.first),
                    static_cast<int64_t>(std::min<uint64_t>(settings.Count(), INT64_MAX))};
    } else {
        next.why = store.Error();
    }
    // A negative next means there is no serial to name, as for a line's station before its first
    // block.
    if (left.next >= 0) next.text = KVSerialText(settings, static_cast<uint64_t>(left.next));
    next.left = left.left;
    return next;
}

// Ties the serial settings to the plug-in just loaded. True means the product may be used; false
// means no plug-in is loaded, either from the start or because the settings were refused and it
// was unloaded here. UseProduct answers with the reason for a refusal, empty when it accepts.
bool OperationRunner::AdoptProductSerials() {
    const PluginLoader& plugin = m_catalogue.Plugin();
    if (!plugin.IsLoaded()) {
        m_serials.Forget();
        return false;
    }
    const std::string refused =
        m_serials.UseProduct(m_catalogue.ProductIniPath(), KVToNarrow(m_catalogue.SelectedName()),
                             m_catalogue.WorkspaceFolder(), plugin.Program(), plugin.PerChipModule());
    if (refused.empty()) return true;
    m_catalogue.UnloadPlugin();
    m_view.ShowMessage(L"Product " + m_catalogue.SelectedName() + L" is refused: " + KVToWide(refused),
                       MessageIcon::Error);
    return false;
}

// Runs Program for one numbered chip. Checks that can refuse come first, then BeginNumbered takes
// the serial together with the record's row, and only then is the chip's image made and written.
// Moving the taking forward would spend serials on chips that were refused.
OperatorStatus OperationRunner::RunNumberedProgram() {
    const SerialSettings& settings = m_serials.Settings();
    const wchar_t* failure = L"Program failed (%s)";
    // What the chip will not get needs no serial: refused before one is taken.
    if (std::string outside = KVSerialOutsideImage(settings, m_image.File()); !outside.empty())
        return HostFailure(L"Program", KV_PF_OUT_OF_MEM_RANGE, failure, outside);
    std::string why;
    // The store must be open before Provide works on it; whichever of the two fails leaves its
    // reason in why.
    if (!m_recorder.OpenStore(why) || !m_serials.Provide(m_recorder.Store(), m_recorder.Station(), why))
        return HostFailure(L"Program", KV_MP_PROGRAM_FAILED, failure, why);
    const SerialDraw draw = m_serials.Draw();
    RecordWrite write = m_recorder.BeginNumbered(Facts(), draw);
    // Another process of this station may have taken the last one since: the line's server once more.
    if (write.noSerial && draw.line && m_serials.Provide(m_recorder.Store(), m_recorder.Station(), why))
        write = m_recorder.BeginNumbered(Facts(), draw);
    if (write.fate == RecordFate::Lost) {
        // No serial, no Program: the chip is not touched.
        return HostFailure(L"Program", KV_MP_PROGRAM_FAILED, failure,
                           write.noSerial ? m_serials.NoneLeft()
                                          : "no serial could be taken, so the chip is not programmed: " + write.reason);
    }
    OperationOutcome& outcome = m_recorder.Outcome();
    // The outcome holds the serial as a signed number, where a negative one means none; past the
    // refusal above there is one, so the cast keeps its value.
    const uint64_t serial = static_cast<uint64_t>(outcome.serial);
    outcome.serialText = KVSerialText(settings, serial);
    // From here on the serial is this chip's, whatever the Program comes to.
    return RunSerialImage(false, serial);
}

// The part Program and Verify share once the serial is known: build the file's image with this
// serial in it, run it, and head the box with the serial. If the image cannot be made, RunImage is
// not reached. Callers must have set the outcome's serialText, as it is read here at the end.
OperatorStatus OperationRunner::RunSerialImage(bool verify, uint64_t serial) {
    const PluginLoader& plugin = m_catalogue.Plugin();
    std::string why;
    OperatorStatus status =
        m_serials.MakeImage(m_image.File(), serial, plugin.PerChipModule(), plugin.Program(), why)
            ? RunNumberedImage(verify)
            : HostFailure(verify ? L"Verify" : L"Program", verify ? KV_MP_VERIFY_FAILED : KV_MP_PROGRAM_FAILED,
                          verify ? L"Verify failed (%s)" : L"Program failed (%s)", why);
    Lead(status, m_recorder.Outcome().serialText);
    return status;
}

OperatorStatus OperationRunner::RunNumberedImage(bool verify) {
    // The image is handed out only while RunImage works. It is withdrawn before ForgetImage drops
    // it, so that nobody is left holding an image that is gone.
    HandOut(m_serials.Image());
    OperatorStatus status = RunImage(verify, m_serials.Image());
    HandOut(nullptr);
    m_serials.ForgetImage();
    return status;
}

// Verify cannot know beforehand which serial a chip has, so it reads it from the chip, decodes it,
// checks that it was given, and then compares the chip with an image made for that serial. No new
// serial is taken.
OperatorStatus OperationRunner::RunNumberedVerify() {
    const PluginLoader& plugin = m_catalogue.Plugin();
    const SerialSettings& settings = m_serials.Settings();
    const wchar_t* failure = L"Verify failed (%s)";
    const std::string field = KVAddressRangeText(settings.address, settings.length);
    if (std::string outside = KVSerialOutsideImage(settings, m_image.File()); !outside.empty())
        return HostFailure(L"Verify", KV_PF_OUT_OF_MEM_RANGE, failure, outside);
    std::vector<uint8_t> bytes(settings.length);
    IKVMemPerChipModule* module = plugin.PerChipModule();
    // Without a per-chip module there is no way to read the field; the code for that takes the
    // same failure path as a read that went wrong.
    const int read = module ? module->ReadBack(settings.address, settings.length, bytes.data()) : KV_BB_NOT_IMPLEMENTED;
    if (read != 0) {
        const char* error = plugin.Program()->GetErrorMessage();
        return HostFailure(L"Verify", read, failure,
                           "The chip's serial at " + field + " could not be read" +
                               (error && *error ? std::string(": ") + error : std::string()));
    }
    uint64_t serial = 0;
    // Bytes that decode may still lie outside the product's range, so both are checked; the raw
    // bytes are quoted because there is no serial to name.
    if (!KVSerialOfBytes(settings, bytes.data(), serial) || !settings.InRange(serial))
        return HostFailure(L"Verify", KV_MP_VERIFY_FAILED, failure,
                           "The chip holds no serial of this product at " + field + ": it reads " + BytesText(bytes));
    OperationOutcome& outcome = m_recorder.Outcome();
    // Set before the records are asked, so that the outcome names the serial even when Verify is
    // refused below.
    outcome.serial = static_cast<int64_t>(serial);
    outcome.serialText = KVSerialText(settings, serial);
    bool given = false;
    std::string why;
    // Not being able to ask is kept apart from the answer no, and both refuse. Only a serial known
    // as given goes on, returning from the last branch; the other two fall through with their
    // reason in why.
    if (!m_recorder.OpenStore(why) || !m_serials.Given(m_recorder.Store(), serial, given, why))
        why = "Whether serial " + outcome.serialText + " was given could not be asked: " + why;
    else if (!given)
        why = "Serial " + outcome.serialText + " was never given to a chip of product " +
              KVToNarrow(m_catalogue.SelectedName()) +
              (settings.pool == SerialPool::Line
                   ? ": neither this station's records nor the line's server know a Program that took it"
                   : ": no Program in this station's records took it");
    else
        return RunSerialImage(true, serial);
    OperatorStatus status = HostFailure(L"Verify", KV_MP_VERIFY_FAILED, failure, why);
    Lead(status, outcome.serialText);
    return status;
}

std::optional<OperatorStatus> OperationRunner::PlanSerial() {
    if (!m_serials.Numbered()) return std::nullopt;
    const SerialSettings& settings = m_serials.Settings();
    const wchar_t* failure = L"Dry run failed (%s)";
    if (std::string outside = KVSerialOutsideImage(settings, m_image.File()); !outside.empty())
        return HostFailure(L"Dry Run", KV_PF_OUT_OF_MEM_RANGE, failure, outside);
    std::string why;
    SerialsLeft left;
    // Reports Program's own code, as this is where a real Program would end too.
    if (!m_recorder.OpenStore(why) || !m_serials.Peek(m_recorder.Store(), left, why))
        return HostFailure(L"Dry Run", KV_MP_PROGRAM_FAILED, failure, why);
    // A line's station that holds no block would reserve one: a dry run asks no server.
    if (left.next < 0 && settings.pool == SerialPool::Station)
        return HostFailure(L"Dry Run", KV_MP_PROGRAM_FAILED, failure, m_serials.NoneLeft());
    OperationOutcome& outcome = m_recorder.Outcome();
    // With no serial at hand the outcome is left as it was, and RunDryRun then says that the
    // serial would come from a newly reserved block.
    if (left.next >= 0) {
        outcome.serial = left.next;
        outcome.serialText = KVSerialText(settings, static_cast<uint64_t>(left.next));
    }
    return std::nullopt;
}
