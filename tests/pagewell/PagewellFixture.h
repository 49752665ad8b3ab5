#pragma once
// A Qt application on the offscreen platform, the real libPagewell.so
// loaded as the file editor loads it, a host window for its pages and the
// test's own folder for page profiles.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "shared/common/DynamicLibrary.h"
#include "shared/KVGCUInterface.h"
#include "shared/KVPageQueryEvent.h"
#include "shared/KVRegMappingPage.h"
#include "shared/common/TextConvert.h"
#include "tests/support/TempDir.h"

inline const std::string kPagewell = OMNIBURN_BIN_DIR "/libPagewell.so";

// The host side a page sees: a window to live in.
class TestHost : public CKVGCUInterface {
public:
    QWidget* GetHostWindow() override { return &window; }

    QWidget window;
};

// The interface a page window gives out on the page query, or null.
inline IKVRegMappingPage* QueryPage(QWidget* page, int wParam = KV_PAGE_QUERY_INTERFACE) {
    IKVRegMappingPage* answer = nullptr;
    KVPageQueryEvent query(&answer);
    query.wParam = wParam;
    QCoreApplication::sendEvent(page, &query);
    return answer;
}

// A page's buffer from GetPageData, released when it goes.
class PageBytes {
public:
    explicit PageBytes(IKVRegMappingPage* page) : m_page(page) { result = m_page->GetPageData(&data); }
    ~PageBytes() { m_page->ReleasePageData(&data); }
    PageBytes(const PageBytes&) = delete;
    PageBytes& operator=(const PageBytes&) = delete;

    uint8_t* Bytes() const { return data.data; }
    std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(data.data, data.data + data.first); }

    STPageData data{0, 0, nullptr};
    int result = 0;

private:
    IKVRegMappingPage* m_page;
};

class PagewellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.Open(kPagewell)) << library.Error();
        createPage = library.Function<PFN_CreatePage>(KV_EXPORT_CREATE_PAGE);
        destroyPage = library.Function<PFN_DestoryPage>(KV_EXPORT_DESTROY_PAGE);
        ASSERT_NE(createPage, nullptr);
        ASSERT_NE(destroyPage, nullptr);
    }
    void TearDown() override {
        for (QWidget* page : pages) destroyPage(page);
    }

    std::string Profile(const std::string& name, const std::string& text) { return dir.Write(name, text); }
    // A page made from profile text; destroyed after the test.
    QWidget* Page(const std::string& text) {
        QWidget* page = createPage(&host, KVToWide(Profile("page.ini", text)).c_str());
        if (page) pages.push_back(page);
        return page;
    }

    int m_argc = 1;
    char m_name[16] = "pagewell-test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_app{m_argc, m_argv};
    TempDir dir;
    TestHost host;
    KVDynamicLibrary library;
    PFN_CreatePage createPage = nullptr;
    PFN_DestoryPage destroyPage = nullptr;
    std::vector<QWidget*> pages;
};

// Two groups: four bytes at 0x1F80 with named fields, two bytes at 0x12345678.
inline const std::string kTwoGroups =
    "[Main]\n"
    "Title=Trim\n"
    "RegGroupCount=2\n"
    "[Group0]\n"
    "Name=Reference\n"
    "Address=0x1F80\n"
    "Size=4\n"
    "Field0=VREF, 0, 7:0, hex\n"
    "Field1=TC, 1, 4:0, dec\n"
    "Field2=LOCK, 1, 7, check\n"
    "Field3=RANGE, 1, 6:5, list, 0=Low;1=Mid;2=High\n"
    "Field4=OSC, 2, 9:0, hex\n"
    "[Group1]\n"
    "Address=0x12345678\n"
    "Size=2\n"
    "Field0=CODE, 0, 15:0, hex\n";
