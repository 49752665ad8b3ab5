// libPagewell.so as the file editor meets it: the two exports, the page
// query, and the exchange buffer byte by byte.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <cstring>

#include "shared/KVResult.h"
#include "tests/pagewell/PagewellFixture.h"

namespace {

using PagewellLibrary = PagewellTest;

// Drives the loaded library through its create and destroy exports and the interface a page hands
// out on the query event. A host's exchange runs in a fixed order: GetPageData allocates a buffer,
// the host edits its data bytes, SetPageData takes them over, and ReleasePageData frees it.
// PageBytes ties the first and last step to a scope. The tests pin the buffer's layout to the
// byte, the refusal of input that does not fit the page, and who may delete a page.
TEST_F(PagewellLibrary, CreatePageRefusesWhatItCannotMake) {
    const std::wstring profile = KVToWide(Profile("ok.ini", kTwoGroups));
    EXPECT_EQ(createPage(nullptr, profile.c_str()), nullptr);
    EXPECT_EQ(createPage(&host, nullptr), nullptr);
    // More groups than a page holds: the host's count could not be met.
    EXPECT_EQ(Page("[Main]\nRegGroupCount=256\n"), nullptr);
}

TEST_F(PagewellLibrary, PageIsAChildOfTheHostWindowSizedToItsContent) {
    QWidget* page = Page(kTwoGroups);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), &host.window);
    // A page with a parent could still be a top-level window; it has to sit inside the host's
    // window.
    EXPECT_FALSE(page->isWindow());
    EXPECT_GT(page->width(), 100);
    EXPECT_GT(page->height(), 100);
    auto* title = page->findChild<QLabel*>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Trim");
}

TEST_F(PagewellLibrary, AnswersTheInterfaceQueryOnly) {
    QWidget* page = Page(kTwoGroups);
    ASSERT_NE(page, nullptr);
    IKVRegMappingPage* answer = QueryPage(page);
    ASSERT_NE(answer, nullptr);
    // Any other query code leaves the answer alone, so the null that QueryPage starts with comes
    // back.
    EXPECT_EQ(QueryPage(page, 11), nullptr);
    EXPECT_EQ(QueryPage(page, 0), nullptr);
    // A query without a place for the answer is ignored.
    KVPageQueryEvent empty(nullptr);
    // sendEvent returns what the page's event handling returned, so false means that the query was
    // not taken.
    EXPECT_FALSE(QCoreApplication::sendEvent(page, &empty));

    STPageData unused{0, 0, nullptr};
    EXPECT_EQ(answer->Reserved(&unused), KV_BB_NOT_IMPLEMENTED);
}

TEST_F(PagewellLibrary, BufferLaidOutGroupByGroup) {
    QWidget* page = Page(kTwoGroups);
    ASSERT_NE(page, nullptr);
    IKVRegMappingPage* iface = QueryPage(page);
    ASSERT_NE(iface, nullptr);
    PageBytes buffer(iface);
    ASSERT_EQ(buffer.result, 0);
    ASSERT_NE(buffer.Bytes(), nullptr);
    // "PW", 2 groups; group 0: index 0, 4 bytes at 0x1F80, data, field mask;
    // group 1: index 1, 2 bytes at 0x12345678, data, field mask.
    const std::vector<uint8_t> expected = {
        'P', 'W', 2, 0,
        0, 4, 0x80, 0x1F, 0x00, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x03,
        1, 2, 0x78, 0x56, 0x34, 0x12, 0, 0, 0xFF, 0xFF};
    // The header has 4 bytes; each group adds 6 for index, size and address, then its data and an
    // equally long mask. That gives 4 + (6+4+4) + (6+2+2) = 28. The descriptor's first is this
    // length, its second the number of groups.
    EXPECT_EQ(buffer.data.first, int32_t(expected.size()));
    EXPECT_EQ(buffer.data.second, 2);
    EXPECT_EQ(buffer.Copy(), expected);
}

TEST_F(PagewellLibrary, SetPageDataTakesTheDataBytes) {
    QWidget* page = Page(kTwoGroups);
    IKVRegMappingPage* iface = QueryPage(page);
    ASSERT_NE(iface, nullptr);
    {
        PageBytes buffer(iface);
        const uint8_t group0[4] = {0x12, 0x9F, 0x34, 0x02};
        // Group 0's data follows the 4-byte header and its own 6 bytes. The group takes 14 bytes
        // in all, so group 1 starts at 18 and its data at 24.
        std::memcpy(buffer.Bytes() + 4 + 6, group0, 4);
        buffer.Bytes()[4 + 14 + 6] = 0xCD;
        buffer.Bytes()[4 + 14 + 7] = 0xAB;
        EXPECT_EQ(iface->SetPageData(&buffer.data), 0);
    }
    // A fresh buffer, taken after the edited one was released, shows that the page itself holds
    // the new bytes.
    PageBytes after(iface);
    const std::vector<uint8_t> bytes = after.Copy();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 14), (std::vector<uint8_t>{0x12, 0x9F, 0x34, 0x02}));
    EXPECT_EQ(bytes[24], 0xCD);
    EXPECT_EQ(bytes[25], 0xAB);
}

TEST_F(PagewellLibrary, ForeignBufferChangesNothing) {
    QWidget* page = Page(kTwoGroups);
    IKVRegMappingPage* iface = QueryPage(page);
    ASSERT_NE(iface, nullptr);
    std::vector<uint8_t> before;
    {
        PageBytes buffer(iface);
        before = buffer.Copy();
        // Group 0 is changed validly ahead of the bad group 1, so a page that applied groups while
        // still checking them would keep 0x77 and fail the comparison below.
        buffer.Bytes()[10] = 0x77;
        buffer.Bytes()[18] = 5;  // group 1 claims to be group 5
        EXPECT_EQ(iface->SetPageData(&buffer.data), KV_BB_BAD_PARAMETER);
    }
    STPageData empty{0, 0, nullptr};
    EXPECT_EQ(iface->SetPageData(&empty), KV_BB_BAD_PARAMETER);
    PageBytes after(iface);
    EXPECT_EQ(after.Copy(), before);
}

TEST_F(PagewellLibrary, ReleaseFreesTheBufferAndClearsTheDescriptor) {
    QWidget* page = Page(kTwoGroups);
    IKVRegMappingPage* iface = QueryPage(page);
    ASSERT_NE(iface, nullptr);
    // A bare descriptor instead of PageBytes, because the test needs to see it after the release.
    STPageData data{0, 0, nullptr};
    ASSERT_EQ(iface->GetPageData(&data), 0);
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(iface->ReleasePageData(&data), 0);
    EXPECT_EQ(data.data, nullptr);
    EXPECT_EQ(data.first, 0);
    EXPECT_EQ(data.second, 0);
}

TEST_F(PagewellLibrary, DestroyPageDeletesOnlyItsOwnLivePages) {
    // QPointer turns null when its widget is deleted, which makes the deletion visible. The page
    // is created directly, not through Page(), so TearDown does not destroy it as well.
    QPointer<QWidget> page = createPage(&host, KVToWide(Profile("p.ini", kTwoGroups)).c_str());
    ASSERT_FALSE(page.isNull());
    QWidget stranger;
    // A widget that the library did not create must be left alone; this one lives on the stack,
    // and deleting it would be an error.
    destroyPage(&stranger);
    destroyPage(nullptr);
    EXPECT_FALSE(page.isNull());
    destroyPage(page);
    EXPECT_TRUE(page.isNull());

    // A page whose host window went first is not deleted twice.
    QWidget* orphan = nullptr;
    {
        TestHost shortLived;
        orphan = createPage(&shortLived, KVToWide(Profile("q.ini", kTwoGroups)).c_str());
        ASSERT_NE(orphan, nullptr);
    }
    // The host window deleted its child page at the end of the scope, so this pointer is stale and
    // must be turned away without being used as a widget.
    destroyPage(orphan);
}

TEST_F(PagewellLibrary, BrokenProfileGivesAPageThatSaysSoAndExchangesNoBytes) {
    QWidget* page = Page("[Main]\nRegGroupCount=2\n[Group0]\nAddress=0x10\nSize=300\n[Group1]\nAddress=0x20\nSize=1\n"
                         "Field0=A, 0, 9:0, hex\n");
    ASSERT_NE(page, nullptr);
    auto* problems = page->findChild<QLabel*>("Problems");
    ASSERT_NE(problems, nullptr);
    EXPECT_TRUE(problems->text().contains("[Group0] Size \"300\" is not 1 to 255 bytes")) << problems->text().toStdString();
    EXPECT_TRUE(problems->text().contains("[Group1] Field0: bits \"9:0\" reach past")) << problems->text().toStdString();

    IKVRegMappingPage* iface = QueryPage(page);
    ASSERT_NE(iface, nullptr);
    // Group 0 keeps its index and address but has size 0, so neither data nor mask follows. Group
    // 1 has its one byte, and its mask is 0 because its only field was refused: 9:0 needs ten bits
    // and the group has eight.
    PageBytes buffer(iface);
    // Both groups are there; the broken one holds no bytes.
    EXPECT_EQ(buffer.Copy(), (std::vector<uint8_t>{'P', 'W', 2, 0, 0, 0, 0x10, 0, 0, 0, 1, 1, 0x20, 0, 0, 0, 0, 0}));
}

}  // namespace
