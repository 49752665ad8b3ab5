#pragma once
// The host interface a register-mapping page receives from CreatePage. All
// slots are virtual and their order is binding; it has no virtual
// destructor (slot 0 is GetHostWindow), since a page never deletes its host.
// The hooks give the file editor's answers; a host replaces what it must.

#include <cstdint>

#include "shared/KVExport.h"

class QWidget;

class KV_INTERFACE CKVGCUInterface {
public:
    // The window that holds the page.
    virtual QWidget* GetHostWindow() = 0;
    virtual int32_t HostHook1(uint32_t /*value*/) { return 0; }
    virtual int32_t HostHook2(uint32_t /*value*/) { return 0; }
    virtual int32_t HostHook3(int32_t* answer) {
        if (answer) *answer = 1;
        return 0;
    }
    virtual int32_t HostHook4() { return 1; }
    virtual int32_t HostHook5(uint32_t /*value*/) { return 0; }
    virtual void HostHook6(uint32_t /*first*/, uint32_t /*second*/) {}
    virtual void HostHook7(uint32_t /*first*/, uint32_t /*second*/) {}
    virtual void HostHook8(uint32_t /*first*/, uint32_t /*second*/, uint32_t /*third*/) {}
    virtual void HostHook9() {}

protected:
    ~CKVGCUInterface() = default;
};
