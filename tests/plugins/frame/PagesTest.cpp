// Pages exist only from the first GetPages to DestroyPages, and only in a
// process with a Qt application.
#include <QApplication>
#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <vector>

#include "tests/plugins/frame/LoadedPlugin.h"
#include "tests/plugins/frame/TestManager.h"
#include "tests/support/TempDir.h"

namespace {

// This plug-in makes two pages, Setting and Info, in that order; the counts and titles below rely
// on it.
const std::string kPlugin = OMNIBURN_TEST_BIN_DIR "/plugins/libkvframeplugin.so";

// Gathers the pages up to the null entry that ends the array; a null array gives an empty list.
std::vector<QWidget*> PageList(QWidget** array) {
    std::vector<QWidget*> pages;
    for (; array && *array; ++array) pages.push_back(*array);
    return pages;
}

class Pages : public ::testing::Test {
protected:
    // Members are built in the order declared, so the folder must come before the file written
    // into it.
    TempDir m_dir;
    TestManager m_manager;
    std::string m_ini = m_dir.Write("Test.ini", "[Test]\nReady=1\n");
};

// The same with a Qt application running, as in the window.
class PagesInApplication : public Pages {
protected:
    // QApplication keeps using argc and argv for as long as it lives, so they are members declared
    // before it and destroyed after it.
    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_app{m_argc, m_argv};
};

TEST_F(Pages, WithoutQtApplicationNoWidgetIsMade) {
    // The other fixture's application ends with its test, so none is left here whatever the order
    // of the tests.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    LoadedPlugin plugin(kPlugin, &m_manager, m_ini);
    auto* module = plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetPages(), nullptr);
    module->DestroyPages();
}

TEST_F(PagesInApplication, CreatedOnceByTheFirstGetPages) {
    {
        LoadedPlugin plugin(kPlugin, &m_manager, m_ini);
        EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "pages made at construction";
        auto* module = plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
        QWidget** first = module->GetPages();
        std::vector<QWidget*> pages = PageList(first);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0]->windowTitle(), "Setting");
        EXPECT_EQ(pages[1]->windowTitle(), "Info");
        EXPECT_EQ(module->GetPages(), first);
        EXPECT_EQ(PageList(module->GetPages()), pages);

        // A QPointer turns null when its widget is destroyed, so the deletion shows without
        // touching freed memory.
        std::vector<QPointer<QWidget>> watched(pages.begin(), pages.end());
        module->DestroyPages();
        for (const auto& page : watched) EXPECT_TRUE(page.isNull());
        plugin.Release();
    }
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(PagesInApplication, GetPagesAfterDestroyBuildsNewOnes) {
    LoadedPlugin plugin(kPlugin, &m_manager, m_ini);
    auto* module = plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
    // Watched by QPointer because a new page may land at the old address, where comparing plain
    // pointers would mislead.
    QPointer<QWidget> old = PageList(module->GetPages()).at(0);
    module->DestroyPages();
    std::vector<QWidget*> fresh = PageList(module->GetPages());
    EXPECT_EQ(fresh.size(), 2u);
    EXPECT_TRUE(old.isNull());
}

TEST_F(PagesInApplication, PagesTheHostDeletedAreNotDeletedAgain) {
    LoadedPlugin plugin(kPlugin, &m_manager, m_ini);
    auto* module = plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
    {
        // addTab makes the tab widget the owner, so both pages die at the end of this scope.
        // DestroyPages must then notice that they are gone, as deleting them again would be
        // undefined behaviour.
        QTabWidget tabs;
        for (QWidget* page : PageList(module->GetPages())) tabs.addTab(page, page->windowTitle());
        EXPECT_EQ(tabs.count(), 2);
    }  // the tab widget deletes its pages with itself
    module->DestroyPages();
    plugin.Release();
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

// Without DestroyPages, releasing the plug-in object has to delete the pages it made.
TEST_F(PagesInApplication, ReleaseWithoutDestroyPagesTakesThePagesAlong) {
    LoadedPlugin plugin(kPlugin, &m_manager, m_ini);
    QPointer<QWidget> page = PageList(plugin.ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE)->GetPages()).at(0);
    plugin.Release();
    EXPECT_TRUE(page.isNull());
}

}  // namespace
