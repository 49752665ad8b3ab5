/*
 * Takes the host's calls and passes the chip work to the plug-in's hooks. Operations run in
 * Guarded, which holds the lock, forgets the last bus failure and turns an exception into an error
 * code with a message. Program and Verify take the host's loaded file as one image; without a file
 * they answer -9, and the block calls that follow reach the same hooks as images of one run. That
 * answer, like ReadAll's, marks the operation as spanning, which keeps page refreshes off until a
 * message is fetched.
 */
#include "plugins/frame/PluginFrame.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "plugins/frame/Format.h"
#include "plugins/frame/UserNotice.h"
#include "shared/common/PackedVersion.h"
#include "shared/common/TextConvert.h"

CKVPluginFrame::CKVPluginFrame(IKVMemProgramManager* manager, const char* productIniPath, const char* infoName,
                               const char* fileVersion)
    : m_manager(manager), m_iniPath(KVToWide(productIniPath ? productIniPath : "")) {
    m_profile.SetFileName(m_iniPath.c_str(), 1);
    // A null manager is allowed: there is then no board, and a file offer ends in the block walk.
    m_board = manager ? manager->GetBridgeBoard() : nullptr;
    m_info = {infoName, KVPackVersion(fileVersion), "", "", 256};
    m_detectId = KVToNarrow(m_profile.GetString(L"Config", L"DetectID", L""));
    KVBuildIdCompareMask(KVToNarrow(m_profile.GetString(L"Config", L"ID Compare Mask", L"")), m_idMask);
}

// The pages may call into the plug-in: they go before anything they use.
CKVPluginFrame::~CKVPluginFrame() { m_pages.Destroy(); }

// Null until SetMemoryMap has run; an empty list of regions still gives an array, holding just the
// end entry.
const __SKVMemoryMapEntry* CKVPluginFrame::GetMemoryMap() {
    return m_memoryMap.empty() ? nullptr : m_memoryMap.data();
}

// Replaces the whole map. The vector may move its storage, so a pointer handed out by GetMemoryMap
// before this call must not be used after it.
void CKVPluginFrame::SetMemoryMap(std::initializer_list<__SKVMemoryMapEntry> regions) {
    m_memoryMap.assign(regions.begin(), regions.end());
    m_memoryMap.push_back(__SKVMemoryMapEntry{});
}

// The lock is held until the return, so the message is complete before another thread can fetch
// it. Results of zero and above pass through unchanged, which ReadID and SealImage rely on.
template <typename Body>
int CKVPluginFrame::Guarded(const char* operation, Body&& body) {
    auto lock = LockOperation();
    // Without this, a failure noted by an earlier operation could be added to this one's message
    // when both have the same code.
    m_busFailure.Clear();
    int result;
    try {
        result = body();
    } catch (const std::exception& e) {
        m_messages.SetError(KVFormat("%s stopped: %s failed with an exception (%s)", operation, m_info.name, e.what()));
        return KV_MP_UNKNOWN_ERROR;
    } catch (...) {
        m_messages.SetError(KVFormat("%s stopped: %s failed with an exception", operation, m_info.name));
        return KV_MP_UNKNOWN_ERROR;
    }
    // The transfer's text is added only when the body answers the very code that was noted. A body
    // that got over a bus failure, or failed for another reason, keeps its own message.
    if (result < 0 && KVIsBridgeBoardCode(result) && result == m_busFailure.Code()) {
        const std::wstring& error = m_messages.Error();
        if (!error.empty() && error.back() != L'\n') m_messages.AppendError("\r\n");
        m_messages.AppendError(m_busFailure.Text());
    }
    return result;
}

int CKVPluginFrame::ReadID(const char** id) {
    m_messages.Clear();
    if (!m_ready) {
        if (!m_notReadyReason.empty()) m_messages.SetError(m_notReadyReason);
        // m_setUpCode is 0 unless SetUpFailed ran, so a plug-in that is merely not ready answers
        // KV_MP_DETECT_ID_FAILED.
        return m_setUpCode ? m_setUpCode : KV_MP_DETECT_ID_FAILED;
    }
    return Guarded("Read ID", [&]() -> int {
        std::string text;
        const int result = ReadChipID(text);
        if (result < 0) return result;
        // Leaves room for the terminator: of a 300-character ID the first 255 are kept, and the
        // comparison below sees only those.
        const size_t n = std::min(text.size(), sizeof m_idText - 1);
        std::memcpy(m_idText, text.data(), n);
        m_idText[n] = '\0';
        // Set before the comparison, so the host gets the ID text on a mismatch too. The pointer
        // leads into m_idText, which the next successful read overwrites.
        if (id) *id = m_idText;
        return KVIdMatches(std::string_view(m_idText, n), m_detectId, m_idMask) ? result : KV_MP_ID_MISMATCH;
    });
}

int CKVPluginFrame::BlankCheck() {
    return Guarded("Blank Check", [&]() -> int {
        // Cleared under the guard, so that a call waiting here does not wipe the messages of the
        // operation still running on another thread.
        m_messages.Clear();
        return OnBlankCheck();
    });
}

int CKVPluginFrame::OnBlockWalk(Operation /*operation*/) {
    // The guard is free between two block calls; this mark makes TryAcquireForPage refuse in those
    // gaps. An override that leaves it out loses that protection, and OperationReported takes the
    // mark away again.
    m_guard.SetSpanning(true);
    return KV_BB_NOT_IMPLEMENTED;
}

int CKVPluginFrame::ImageOperation(Operation operation, const char* name, const CKVProgramImage& image) {
    const bool program = operation == Operation::Program;
    if (image.Empty()) {
        m_messages.SetError(KVFormat("The program file holds no bytes: nothing to %s", name));
        return program ? KV_MP_PROGRAM_FAILED : KV_MP_VERIFY_FAILED;
    }
    return program ? OnProgramImage(image) : OnVerifyImage(image);
}

int CKVPluginFrame::FileOffer(Operation operation) {
    const bool program = operation == Operation::Program;
    return Guarded(program ? "Program" : "Verify", [&]() -> int {
        m_messages.Clear();
        const ::ProgramFile* file = m_manager ? m_manager->GetProgramFile() : nullptr;
        // No file is no error: the answer of OnBlockWalk sends the host to ProgramBlock or
        // VerifyBlock.
        if (!file) return OnBlockWalk(operation);
        CKVProgramImage image;
        std::string problem;
        if (!CKVProgramImage::FromFile(file, image, problem)) {
            m_messages.SetError(problem);
            return program ? KV_MP_PROGRAM_FAILED : KV_MP_VERIFY_FAILED;
        }
        return ImageOperation(operation, program ? "program" : "verify", image);
    });
}

int CKVPluginFrame::ProgramFile(const char* /*path*/) { return FileOffer(Operation::Program); }

int CKVPluginFrame::VerifyFile(const char* /*path*/) { return FileOffer(Operation::Verify); }

// `chip` must hold at least as many bytes as the run, since the run's size sets the length
// compared. Differences are reported at image addresses, counted from run.start.
int CKVPluginFrame::CompareWithRun(const SKVImageRun& run, const uint8_t* chip) {
    CKVDifferenceCount differences;
    differences.Compare(run.start, run.bytes.data(), chip, run.bytes.size());
    if (!differences.Any()) return KV_MP_SUCCESS;
    NoteDifference(differences.First());
    return KV_MP_VERIFY_FAILED;
}

void CKVPluginFrame::NoteDifference(const KVVerifyDifference& difference) {
    // The line break goes in only after text that does not end in one: "abc" gets one first, an
    // empty message does not.
    const std::wstring& error = m_messages.Error();
    if (!error.empty() && error.back() != L'\n') m_messages.AppendError("\r\n");
    m_messages.AppendError(KVVerifyDifferenceText(difference));
}

void CKVPluginFrame::SetUpFailed(int code) {
    m_ready = false;
    // Read ID must answer a failure, so a code of 0 or above becomes KV_BB_UNKNOWN_ERROR; the text
    // below still shows the code as it came.
    m_setUpCode = code < 0 ? code : KV_BB_UNKNOWN_ERROR;
    const std::string call = m_busFailure.Code() == code ? m_busFailure.Text()
                                                         : KVFormat("the board answered %d", code);
    m_notReadyReason = "the plug-in could not set up the chip: " + call;
}

int CKVPluginFrame::NoBytes(uint32_t start, uint32_t length) {
    m_messages.SetError(KVFormat("The host handed over no bytes for the block at 0x%X of %u bytes", start, length));
    return KV_BB_BAD_PARAMETER;
}

// A block of the host's walk: an empty one holds nothing to do.
int CKVPluginFrame::ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    return Guarded("Program", [&]() -> int {
        m_messages.Clear();
        // Length is tested first: a block of length 0 succeeds even with null data and never
        // reaches OnProgramImage, which may count on an image with bytes.
        if (length && !data) return NoBytes(start, length);
        return length ? OnProgramImage(CKVProgramImage::OfBlock(start, length, data)) : KV_MP_SUCCESS;
    });
}

int CKVPluginFrame::VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    return Guarded("Verify", [&]() -> int {
        m_messages.Clear();
        if (length && !data) return NoBytes(start, length);
        return length ? OnVerifyImage(CKVProgramImage::OfBlock(start, length, data)) : KV_MP_SUCCESS;
    });
}

int CKVPluginFrame::Read(uint32_t start, uint32_t length, uint8_t* buffer) {
    return Guarded("Read", [&]() -> int {
        m_messages.Clear();
        // A read of length 0 goes on to OnRead whatever the buffer, so an override has to cope
        // with a null buffer there.
        if (length && !buffer) return KV_BB_BAD_PARAMETER;
        return OnRead(start, length, buffer);
    });
}

int CKVPluginFrame::ReadAll() {
    m_guard.SetSpanning(true);
    return KV_BB_NOT_IMPLEMENTED;
}

void CKVPluginFrame::TellUser(std::string_view text) {
    // Tried before the lock is taken, so the guard is not held by this call while the operator is
    // being told.
    if (KVTellUser(text)) return;
    auto lock = LockOperation();
    m_messages.KeepNotice(text);
}

const char* CKVPluginFrame::GetErrorMessage() {
    auto lock = LockOperation();
    // Ends the spanning mark before the text is copied; from the release of this lock on, a page
    // refresh can get the guard again.
    OperationReported();
    return m_messages.ErrorCopy();
}

const char* CKVPluginFrame::GetInfoMessage() {
    auto lock = LockOperation();
    OperationReported();
    return m_messages.InfoCopy();
}

IKVMemProgramModuleBase* CKVPluginFrame::GetModule(const char* name) {
    // Each module interface is a base of its own, so the cast picks the one that belongs to the
    // name. The program and read modules need a ready chip; the three below are given out in any
    // state.
    if (KVSameName(name, KV_MODULE_PROGRAM))
        return m_ready ? static_cast<IKVMemProgramModule*>(this) : nullptr;
    if (KVSameName(name, KV_MODULE_READ))
        return m_ready ? static_cast<IKVMemReadModule*>(this) : nullptr;
    if (KVSameName(name, KV_MODULE_FILE_EDITOR)) return static_cast<IKVMemFileEditorModule*>(this);
    if (KVSameName(name, KV_MODULE_CUSTOM_PAGE)) return static_cast<IKVMemCustomPageModule*>(this);
    if (KVSameName(name, KV_MODULE_PER_CHIP)) return static_cast<IKVMemPerChipModule*>(this);
    return nullptr;
}

int CKVPluginFrame::OnCanPatch(uint32_t, uint32_t) {
    m_messages.SetError(KVFormat("%s does not say how its image keeps what it derives from its bytes (a checksum), "
                                 "so it cannot give each chip data of its own",
                                 m_info.name));
    return KV_MP_FILE_FORMAT_NOT_SUPPORT;
}

int CKVPluginFrame::CanPatch(uint32_t address, uint32_t length) {
    return Guarded("Serial", [&]() -> int {
        m_messages.Clear();
        return OnCanPatch(address, length);
    });
}

int CKVPluginFrame::SealImage(::ProgramFile* file, uint32_t address, uint32_t length, __SKVImageSeal* seals,
                              int capacity) {
    return Guarded("Serial", [&]() -> int {
        m_messages.Clear();
        CKVProgramImage image;
        std::string problem;
        if (!CKVProgramImage::FromFile(file, image, problem)) {
            m_messages.SetError(problem);
            return KV_MP_FILE_FORMAT_NOT_SUPPORT;
        }
        std::vector<__SKVImageSeal> made;
        const int r = OnSealImage(image, address, length, made);
        if (r < 0) return r;
        // All seals fit or none is written: 3 seals with room for 2 fail and leave the host's
        // array untouched. A negative capacity counts as 0, as the plain cast would make it a huge
        // number.
        if (made.size() > static_cast<size_t>(capacity < 0 ? 0 : capacity) || !seals) {
            m_messages.SetError(KVFormat("%s makes %zu seals; the host has room for %d", m_info.name, made.size(),
                                         capacity));
            return KV_MP_UNKNOWN_ERROR;
        }
        for (size_t i = 0; i < made.size(); ++i) seals[i] = made[i];
        return static_cast<int>(made.size());
    });
}

int CKVPluginFrame::ReadBack(uint32_t address, uint32_t length, uint8_t* buffer) {
    // Answered without the guard, and the messages stay as they were.
    if (!m_ready) return KV_MP_DETECT_ID_FAILED;
    return Guarded("Verify", [&]() -> int {
        m_messages.Clear();
        if (length && !buffer) return KV_BB_BAD_PARAMETER;
        return OnReadBack(address, length, buffer);
    });
}

QWidget** CKVPluginFrame::GetPages() {
    try {
        // CreatePages runs inside the first successful Get only. The guard is not taken here, so a
        // page that talks to the chip while it is built has to take it itself.
        return m_pages.Get([this](std::vector<QWidget*>& pages) { CreatePages(pages); });
    } catch (...) {
        return nullptr;  // nothing crosses the library boundary
    }
}

void CKVPluginFrame::DestroyPages() {
    try {
        m_pages.Destroy();
    } catch (...) {
    }
}
