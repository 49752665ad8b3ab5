#pragma once
// The host's side of every call into a loaded plug-in: objects with the
// plug-in's interfaces that forward each slot and catch whatever the
// plug-in's code throws, so that an exception never ends the program (in
// the middle of an OTP burn, say). An operation that throws answers
// KV_MP_UNKNOWN_ERROR, and the error message the host then asks for names
// the operation and what was thrown; a query that throws answers what a
// plug-in without that feature would (no map, no module, no pages).

#include <cstdint>
#include <string>

#include "shared/KVMemPerChip.h"
#include "shared/KVMemProgram.h"

// What the guards of one plug-in caught: the first exception since the host
// last fetched a message (the end of each of its commands), so that a
// command made of several calls (Edit file, a Read of several regions)
// reports the exception that stopped it.
class PluginFault {
public:
    // Runs `call`; on an exception keeps "<operation> stopped: the plug-in's
    // <slot> failed with an exception (<what>)" unless an earlier one is
    // kept, and answers `fallback`.
    template <typename Call, typename Result>
    Result Guard(const char* operation, const char* slot, Call&& call, Result fallback);

    bool Caught() const { return !m_text.empty(); }
    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    void Catch(const char* operation, const char* slot);

    std::string m_text;
};

template <typename Call, typename Result>
Result PluginFault::Guard(const char* operation, const char* slot, Call&& call, Result fallback) {
    try {
        return call();
    } catch (...) {
        Catch(operation, slot);
        return fallback;
    }
}

class GuardedProgramModule final : public IKVMemProgramModule {
public:
    GuardedProgramModule(IKVMemProgramModule* inner, PluginFault& fault) : m_inner(inner), m_fault(fault) {}
    int IsModule(const char* name) override;
    int BlankCheck() override;
    int Erase() override;
    int ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) override;
    int ProgramFile(const char* path) override;
    int VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) override;
    int VerifyFile(const char* path) override;

private:
    IKVMemProgramModule* m_inner;
    PluginFault& m_fault;
};

class GuardedReadModule final : public IKVMemReadModule {
public:
    GuardedReadModule(IKVMemReadModule* inner, PluginFault& fault) : m_inner(inner), m_fault(fault) {}
    int IsModule(const char* name) override;
    int Read(uint32_t start, uint32_t length, uint8_t* buffer) override;
    int ReadAll() override;
    int Dump(const char* path) override;

private:
    IKVMemReadModule* m_inner;
    PluginFault& m_fault;
};

class GuardedFileEditorModule final : public IKVMemFileEditorModule {
public:
    GuardedFileEditorModule(IKVMemFileEditorModule* inner, PluginFault& fault) : m_inner(inner), m_fault(fault) {}
    int IsModule(const char* name) override;
    int BeginEdit(::ProgramFile* file) override;
    int Edit(::ProgramFile* file) override;
    int EndEdit(::ProgramFile* file) override;
    int LoadFile(const char* path) override;
    int SaveFile(const char* path) override;
    int ReadData(uint32_t address, uint32_t count, uint8_t* buffer) override;
    int WriteData(uint32_t address, uint32_t count, const uint8_t* data) override;

private:
    IKVMemFileEditorModule* m_inner;
    PluginFault& m_fault;
};

class GuardedCustomPageModule final : public IKVMemCustomPageModule {
public:
    GuardedCustomPageModule(IKVMemCustomPageModule* inner, PluginFault& fault) : m_inner(inner), m_fault(fault) {}
    int IsModule(const char* name) override;
    QWidget** GetPages() override;
    void DestroyPages() override;

private:
    IKVMemCustomPageModule* m_inner;
    PluginFault& m_fault;
};

class GuardedPerChipModule final : public IKVMemPerChipModule {
public:
    GuardedPerChipModule(IKVMemPerChipModule* inner, PluginFault& fault) : m_inner(inner), m_fault(fault) {}
    int IsModule(const char* name) override;
    int CanPatch(uint32_t address, uint32_t length) override;
    int SealImage(::ProgramFile* image, uint32_t address, uint32_t length, __SKVImageSeal* seals, int capacity) override;
    int ReadBack(uint32_t address, uint32_t length, uint8_t* buffer) override;

private:
    IKVMemPerChipModule* m_inner;
    PluginFault& m_fault;
};

// The root. Its error message is the caught exception's text while one is
// kept; fetching either message forgets it.
class GuardedProgram final : public IKVMemProgram {
public:
    GuardedProgram(IKVMemProgram* inner, PluginFault& fault) : m_inner(inner), m_fault(fault) {}
    int GetInterfaceVersion() override;
    const __SKVProgramInfo* GetLibraryInfo() override;
    const __SKVMemoryMapEntry* GetMemoryMap() override;
    uint64_t GetCapabilities() override;
    int ReadID(const char** id) override;
    const char* GetErrorMessage() override;
    IKVMemProgramModuleBase* GetModule(const char* name) override;
    const char* GetInfoMessage() override;

private:
    IKVMemProgram* m_inner;
    PluginFault& m_fault;
    std::string m_faultText;  // what GetErrorMessage handed out
};
