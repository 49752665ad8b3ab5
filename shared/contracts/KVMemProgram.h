#pragma once
// The plug-in contract: what the programming tool (the host) and a
// program-algorithm plug-in exchange. Host and plug-ins are built apart and
// meet only through these virtual tables, so the order of the virtual
// operations in every class below is binding.

#include <cstddef>
#include <cstdint>

#include "shared/KVExport.h"
#include "shared/KVNames.h"
#include "shared/KVResult.h"

class IKVBridgeBoard;
class QWidget;        // a plug-in page; the host shows it in a tab
struct ProgramFile;   // the host's loaded ROM image, opaque to plug-ins

// One contiguous run of a program file; owned by the program file.
struct __SKVProgramBlock {
    char name[32];    // NUL-terminated, at most 30 characters, may be empty
    uint32_t start;   // first chip address
    uint32_t length;  // number of bytes
    uint8_t* data;    // `length` bytes
};

// One region of a plug-in's memory map. A table ends with the entry whose
// name is empty and whose start and length are both 0.
struct __SKVMemoryMapEntry {
    char name[256];
    uint32_t start;
    uint32_t length;
};

// A plug-in's self-description.
struct __SKVProgramInfo {
    const char* name;     // the library's internal name
    uint32_t version;     // packed file version, one hexadecimal digit per part
    const char* text1;
    const char* text2;
    uint32_t value;       // 256 in every plug-in of this system
};

static_assert(sizeof(__SKVMemoryMapEntry) == 264);
static_assert(offsetof(__SKVMemoryMapEntry, start) == 256);
static_assert(offsetof(__SKVMemoryMapEntry, length) == 260);
static_assert(offsetof(__SKVProgramBlock, start) == 32);
static_assert(offsetof(__SKVProgramBlock, length) == 36);
static_assert(offsetof(__SKVProgramBlock, data) == 40);
static_assert(sizeof(__SKVProgramBlock) == 40 + sizeof(void*));
static_assert(offsetof(__SKVProgramInfo, version) == sizeof(void*));
static_assert(offsetof(__SKVProgramInfo, text1) == 2 * sizeof(void*));
static_assert(offsetof(__SKVProgramInfo, text2) == 3 * sizeof(void*));
static_assert(offsetof(__SKVProgramInfo, value) == 4 * sizeof(void*));

// Capability bits of GetCapabilities; the host tests only these.
enum : uint64_t {
    KV_MP_CAP_BLANK_CHECK = 0x01,  // program module
    KV_MP_CAP_ERASE = 0x02,        // program module
    KV_MP_CAP_PROGRAM = 0x04,      // program and verify: program module and a loaded file
    KV_MP_CAP_READ = 0x08,         // read module
    KV_MP_CAP_FILE_EDITOR = 0x10,  // file-editor module and a loaded file
    KV_MP_CAP_DUMP = 0x20,         // read module
    KV_MP_CAP_STANDARD = 0x40,     // set by every plug-in of this system; nobody tests it
};

// Module names for IKVMemProgram::GetModule, exact and case-sensitive.
#define KV_MODULE_PROGRAM "KVMemProgramModule"
#define KV_MODULE_READ "KVMemReadModule"
#define KV_MODULE_FILE_EDITOR "KVMemFileEditorModule"
#define KV_MODULE_CUSTOM_PAGE "KVMemCustomPageModule"

class KV_INTERFACE IKVMemProgramModuleBase {
public:
    virtual ~IKVMemProgramModuleBase() = default;
    virtual int IsModule(const char* /*name*/) { return 0; }
};

class KV_INTERFACE IKVMemProgramModule : public IKVMemProgramModuleBase {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_MODULE_PROGRAM); }
    virtual int BlankCheck() { return KV_BB_NOT_IMPLEMENTED; }
    virtual int Erase() { return KV_BB_NOT_IMPLEMENTED; }
    virtual int ProgramBlock(uint32_t /*start*/, uint32_t /*length*/, const uint8_t* /*data*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int ProgramFile(const char* /*path*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int VerifyBlock(uint32_t /*start*/, uint32_t /*length*/, const uint8_t* /*data*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int VerifyFile(const char* /*path*/) { return KV_BB_NOT_IMPLEMENTED; }
};

class KV_INTERFACE IKVMemReadModule : public IKVMemProgramModuleBase {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_MODULE_READ); }
    virtual int Read(uint32_t /*start*/, uint32_t /*length*/, uint8_t* /*buffer*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int ReadAll() { return KV_BB_NOT_IMPLEMENTED; }
    virtual int Dump(const char* /*path*/) { return KV_BB_NOT_IMPLEMENTED; }
};

class KV_INTERFACE IKVMemFileEditorModule : public IKVMemProgramModuleBase {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_MODULE_FILE_EDITOR); }
    virtual int BeginEdit(ProgramFile* /*file*/) { return 0; }
    // -9: the host opens its own file editor.
    virtual int Edit(ProgramFile* /*file*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int EndEdit(ProgramFile* /*file*/) { return 0; }
    // -9 from the four below: the host's editor does the work itself.
    virtual int LoadFile(const char* /*path*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int SaveFile(const char* /*path*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int ReadData(uint32_t /*address*/, uint32_t /*count*/, uint8_t* /*buffer*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int WriteData(uint32_t /*address*/, uint32_t /*count*/, const uint8_t* /*data*/) { return KV_BB_NOT_IMPLEMENTED; }
};

class KV_INTERFACE IKVMemCustomPageModule : public IKVMemProgramModuleBase {
public:
    int IsModule(const char* name) override { return KVSameName(name, KV_MODULE_CUSTOM_PAGE); }
    // A null-terminated array of page widgets owned by the plug-in, or null.
    virtual QWidget** GetPages() { return nullptr; }
    virtual void DestroyPages() {}
};

// The plug-in's root object, created by CreateMemoryProgram.
class KV_INTERFACE IKVMemProgram {
public:
    virtual ~IKVMemProgram() = default;
    virtual int GetInterfaceVersion() { return 0x0101; }
    virtual const __SKVProgramInfo* GetLibraryInfo() = 0;
    virtual const __SKVMemoryMapEntry* GetMemoryMap() = 0;
    virtual uint64_t GetCapabilities() = 0;
    // On 0 and on KV_MP_ID_MISMATCH *id points to the ID text read.
    virtual int ReadID(const char** id) = 0;
    virtual const char* GetErrorMessage() = 0;
    virtual IKVMemProgramModuleBase* GetModule(const char* name) = 0;
    virtual const char* GetInfoMessage() = 0;
};

// The host's callback interface. It has no virtual destructor: its first
// slot is GetBridgeBoard, and nobody deletes a manager through it.
class KV_INTERFACE IKVMemProgramManager {
public:
    virtual IKVBridgeBoard* GetBridgeBoard() = 0;
    // The workspace folder, narrow, at most 259 characters.
    virtual const char* GetWorkspacePath() = 0;
    virtual ProgramFile* GetProgramFile() = 0;
    virtual int Reserved(int32_t value) = 0;
    // Moves the host's progress bar; fraction is clamped to 0..1.
    virtual void SetProgress(double fraction) = 0;

protected:
    ~IKVMemProgramManager() = default;
};

// Plug-in library exports.
extern "C" {
typedef IKVMemProgram* (*PFN_CreateMemoryProgram)(IKVMemProgramManager* manager, const char* productIniPath);
typedef int (*PFN_ReleaseMemProgram)(IKVMemProgram* program);
}
#define KV_EXPORT_CREATE_MEMORY_PROGRAM "CreateMemoryProgram"
#define KV_EXPORT_RELEASE_MEMORY_PROGRAM "ReleaseMemProgram"
