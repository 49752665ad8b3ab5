#pragma once
// The host interface a register-mapping page receives from CreatePage. All
// slots are virtual and their order is binding; it has no virtual
// destructor (slot 0 is GetHostWindow), since a page never deletes its host.

#include <cstdint>

class QWidget;

class CKVGCUInterface {
public:
    // The window that holds the page.
    virtual QWidget* GetHostWindow() = 0;
    virtual int32_t HostHook1(uint32_t value) = 0;
    virtual int32_t HostHook2(uint32_t value) = 0;
    virtual int32_t HostHook3(int32_t* answer) = 0;
    virtual int32_t HostHook4() = 0;
    virtual int32_t HostHook5(uint32_t value) = 0;
    virtual void HostHook6(uint32_t first, uint32_t second) = 0;
    virtual void HostHook7(uint32_t first, uint32_t second) = 0;
    virtual void HostHook8(uint32_t first, uint32_t second, uint32_t third) = 0;
    virtual void HostHook9() = 0;

protected:
    ~CKVGCUInterface() = default;
};
