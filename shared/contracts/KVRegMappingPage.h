#pragma once
// The register-mapping page contract between the file editor (the host) and
// a page library such as Pagewell, built apart: the page's interface, the
// descriptor of the bytes they exchange, and the library's two exports. The
// slot order of IKVRegMappingPage is binding.

#include <cstddef>
#include <cstdint>

#include "shared/KVExport.h"

class CKVGCUInterface;
class QWidget;  // a page window; the host places it over its tab control

// One exchange of a page's register contents. `data` is laid out as
//   4 bytes that belong to the page, then per register group:
//   1 byte of the page, size n, 4-byte little-endian address, n data bytes,
//   n bytes of the page.
// The host touches only the n data bytes of each group.
struct STPageData {
    int32_t first;   // the page's; the host sets both to 0 before asking
    int32_t second;
    uint8_t* data;
};

static_assert(offsetof(STPageData, second) == 4);
static_assert(offsetof(STPageData, data) == 8);

// What a page window answers to the page query. It has no virtual
// destructor: slot 0 is GetPageData, and the host never deletes a page
// through it (DestoryPage does).
class KV_INTERFACE IKVRegMappingPage {
public:
    // Fills the descriptor with the page's current contents.
    virtual int GetPageData(STPageData* page) = 0;
    // Takes the buffer's contents into the page, which shows them.
    virtual int SetPageData(STPageData* page) = 0;
    // Not called by the file editor.
    virtual int Reserved(STPageData* page) = 0;
    // Ends an exchange. A data pointer still set afterwards is the host's
    // to free with delete[].
    virtual int ReleasePageData(STPageData* page) = 0;

protected:
    ~IKVRegMappingPage() = default;
};

// The page library's exports, looked up by name.
extern "C" {
// A page window made from the page profile at `profilePath`, or null.
typedef QWidget* (*PFN_CreatePage)(CKVGCUInterface* host, const wchar_t* profilePath);
typedef void (*PFN_DestoryPage)(QWidget* page);
}
#define KV_EXPORT_CREATE_PAGE "CreatePage"
#define KV_EXPORT_DESTROY_PAGE "DestoryPage"
