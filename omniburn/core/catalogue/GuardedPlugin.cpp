/*
 * Runs each wrapper's call to its m_inner inside PluginFault::Guard, which hands back the
 * plug-in's result or, after an exception, a fallback of the same type. The wrappers built over
 * one PluginFault share its text, so a fault in any module comes out through
 * GuardedProgram::GetErrorMessage. That text stays until a message is fetched or Clear is called,
 * and while it is there later exceptions are still stopped but not recorded.
 */
#include "omniburn/core/catalogue/GuardedPlugin.h"

#include <exception>

// Must run inside a catch handler, as Guard calls it: the bare throw below raises the current
// exception again to learn its type, and without one it would end the program.
void PluginFault::Catch(const char* operation, const char* slot) {
    if (Caught()) return;  // the first one stopped the command
    std::string what;
    try {
        throw;
    } catch (const std::exception& e) {
        // The text is copied here because e is gone once the handler ends. Anything not derived
        // from std::exception leaves "what" empty, and the message then ends at "exception".
        what = std::string(" (") + e.what() + ")";
    } catch (...) {
    }
    // An Erase that throws a std::exception saying "timeout" gives "Erase stopped: the plug-in's
    // Erase failed with an exception (timeout)". The text is never empty, which Caught() relies on
    // as its only flag.
    m_text = std::string(operation) + " stopped: the plug-in's " + slot + " failed with an exception" + what;
}

namespace {

// Guard takes its result type from the fallback, so the cast makes that type int whatever the type
// of the constant.
template <typename Call>
int Operation(PluginFault& fault, const char* operation, const char* slot, Call&& call) {
    return fault.Guard(operation, slot, call, static_cast<int>(KV_MP_UNKNOWN_ERROR));
}

}  // namespace

int GuardedProgramModule::IsModule(const char* name) {
    // A module that throws here answers 0, not an error code, which a caller testing for nonzero
    // would take as a yes.
    return m_fault.Guard("Loading", "IsModule", [&] { return m_inner->IsModule(name); }, 0);
}
int GuardedProgramModule::BlankCheck() {
    return Operation(m_fault, "Blank check", "BlankCheck", [&] { return m_inner->BlankCheck(); });
}
int GuardedProgramModule::Erase() {
    return Operation(m_fault, "Erase", "Erase", [&] { return m_inner->Erase(); });
}
int GuardedProgramModule::ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    // The operation names the command and the slot names the call, so the message tells
    // ProgramBlock from ProgramFile though both say "Program".
    return Operation(m_fault, "Program", "ProgramBlock", [&] { return m_inner->ProgramBlock(start, length, data); });
}
int GuardedProgramModule::ProgramFile(const char* path) {
    return Operation(m_fault, "Program", "ProgramFile", [&] { return m_inner->ProgramFile(path); });
}
int GuardedProgramModule::VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    return Operation(m_fault, "Verify", "VerifyBlock", [&] { return m_inner->VerifyBlock(start, length, data); });
}
int GuardedProgramModule::VerifyFile(const char* path) {
    return Operation(m_fault, "Verify", "VerifyFile", [&] { return m_inner->VerifyFile(path); });
}

int GuardedPerChipModule::IsModule(const char* name) {
    return m_fault.Guard("Loading", "IsModule", [&] { return m_inner->IsModule(name); }, 0);
}
int GuardedPerChipModule::CanPatch(uint32_t address, uint32_t length) {
    return Operation(m_fault, "Loading", "CanPatch", [&] { return m_inner->CanPatch(address, length); });
}
int GuardedPerChipModule::SealImage(::ProgramFile* image, uint32_t address, uint32_t length, __SKVImageSeal* seals,
                                    int capacity) {
    return Operation(m_fault, "Program", "SealImage",
                     [&] { return m_inner->SealImage(image, address, length, seals, capacity); });
}
int GuardedPerChipModule::ReadBack(uint32_t address, uint32_t length, uint8_t* buffer) {
    return Operation(m_fault, "Verify", "ReadBack", [&] { return m_inner->ReadBack(address, length, buffer); });
}

int GuardedReadModule::IsModule(const char* name) {
    return m_fault.Guard("Loading", "IsModule", [&] { return m_inner->IsModule(name); }, 0);
}
int GuardedReadModule::Read(uint32_t start, uint32_t length, uint8_t* buffer) {
    // Bytes written before an exception stay in the buffer; only the return value tells them from
    // a complete read.
    return Operation(m_fault, "Read", "Read", [&] { return m_inner->Read(start, length, buffer); });
}
int GuardedReadModule::ReadAll() {
    return Operation(m_fault, "Read", "ReadAll", [&] { return m_inner->ReadAll(); });
}
int GuardedReadModule::Dump(const char* path) {
    return Operation(m_fault, "Dump", "Dump", [&] { return m_inner->Dump(path); });
}

int GuardedFileEditorModule::IsModule(const char* name) {
    return m_fault.Guard("Loading", "IsModule", [&] { return m_inner->IsModule(name); }, 0);
}
int GuardedFileEditorModule::BeginEdit(::ProgramFile* file) {
    return Operation(m_fault, "Edit file", "BeginEdit", [&] { return m_inner->BeginEdit(file); });
}
int GuardedFileEditorModule::Edit(::ProgramFile* file) {
    return Operation(m_fault, "Edit file", "Edit", [&] { return m_inner->Edit(file); });
}
int GuardedFileEditorModule::EndEdit(::ProgramFile* file) {
    // When Edit and then EndEdit both throw, the message names Edit, since the first text is kept.
    return Operation(m_fault, "Edit file", "EndEdit", [&] { return m_inner->EndEdit(file); });
}
int GuardedFileEditorModule::LoadFile(const char* path) {
    return Operation(m_fault, "File editor", "LoadFile", [&] { return m_inner->LoadFile(path); });
}
int GuardedFileEditorModule::SaveFile(const char* path) {
    return Operation(m_fault, "File editor", "SaveFile", [&] { return m_inner->SaveFile(path); });
}
int GuardedFileEditorModule::ReadData(uint32_t address, uint32_t count, uint8_t* buffer) {
    return Operation(m_fault, "File editor", "ReadData", [&] { return m_inner->ReadData(address, count, buffer); });
}
int GuardedFileEditorModule::WriteData(uint32_t address, uint32_t count, const uint8_t* data) {
    return Operation(m_fault, "File editor", "WriteData", [&] { return m_inner->WriteData(address, count, data); });
}

int GuardedCustomPageModule::IsModule(const char* name) {
    return m_fault.Guard("Loading", "IsModule", [&] { return m_inner->IsModule(name); }, 0);
}
QWidget** GuardedCustomPageModule::GetPages() {
    // A bare nullptr would make the result type nullptr_t, to which the page pointer does not
    // convert; hence the cast.
    return m_fault.Guard("Loading", "GetPages", [&] { return m_inner->GetPages(); }, static_cast<QWidget**>(nullptr));
}
void GuardedCustomPageModule::DestroyPages() {
    // Guard returns what the call returns, so this void slot needs a value; the 0 is not used.
    m_fault.Guard("Unloading", "DestroyPages", [&] {
        m_inner->DestroyPages();
        return 0;
    }, 0);
}

int GuardedProgram::GetInterfaceVersion() {
    // A plug-in that cannot say is asked for no info message.
    return m_fault.Guard("Reporting", "GetInterfaceVersion", [&] { return m_inner->GetInterfaceVersion(); }, 0);
}
const __SKVProgramInfo* GuardedProgram::GetLibraryInfo() {
    return m_fault.Guard("Loading", "GetLibraryInfo", [&] { return m_inner->GetLibraryInfo(); },
                         static_cast<const __SKVProgramInfo*>(nullptr));
}
const __SKVMemoryMapEntry* GuardedProgram::GetMemoryMap() {
    return m_fault.Guard("Read", "GetMemoryMap", [&] { return m_inner->GetMemoryMap(); },
                         static_cast<const __SKVMemoryMapEntry*>(nullptr));
}
uint64_t GuardedProgram::GetCapabilities() {
    // The fallback has to be 64 bits wide: with a plain 0 the result type would be int, and the
    // upper capability bits would be cut off.
    return m_fault.Guard("Loading", "GetCapabilities", [&] { return m_inner->GetCapabilities(); }, uint64_t{0});
}
int GuardedProgram::ReadID(const char** id) {
    return Operation(m_fault, "Read ID", "ReadID", [&] { return m_inner->ReadID(id); });
}
const char* GuardedProgram::GetErrorMessage() {
    const char* text = nullptr;
    // With a fault already kept the plug-in is not asked, as its own message would not tell of the
    // exception. If this call throws, its fault is the one reported below.
    if (!m_fault.Caught())
        text = m_fault.Guard("Reporting", "GetErrorMessage", [&] { return m_inner->GetErrorMessage(); }, text);
    if (!m_fault.Caught()) return text;
    // Clear empties the fault's text, so the pointer handed out refers to this copy. It holds
    // until the next fault is fetched or this object is destroyed.
    m_faultText = m_fault.Text();
    m_fault.Clear();
    return m_faultText.c_str();
}
IKVMemProgramModuleBase* GuardedProgram::GetModule(const char* name) {
    // The module comes back unwrapped; the caller has to put its own guard around it, as
    // PluginLoader::FetchModule does.
    return m_fault.Guard("Loading", "GetModule", [&] { return m_inner->GetModule(name); },
                         static_cast<IKVMemProgramModuleBase*>(nullptr));
}
const char* GuardedProgram::GetInfoMessage() {
    const char* text = m_fault.Guard("Reporting", "GetInfoMessage", [&] { return m_inner->GetInfoMessage(); },
                                     static_cast<const char*>(nullptr));
    // Drops a fault from this call and any older one too, so the error message has to be fetched
    // before the info message.
    m_fault.Clear();
    return text;
}
